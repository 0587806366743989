; String keys: 10^5 keys "x" + string(i) added to a ds_map, then each looked
; up by a key built again and compared.
.code main
.locals i m hits
    call.i ds_map_create 0
    pop.v.v local.m
    push.d 0
    conv.d.v
    pop.v.v local.i
fill:
    push.l.v local.i
    push.i 100000
    set.i.v lt
    bf filled
    push.l.v local.i
    push.s "x"
    conv.s.v
    push.l.v local.i
    call.i string 1
    add.v.v
    push.l.v local.m
    call.i ds_map_add 3
    popz.v
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b fill
filled:
    push.d 0
    conv.d.v
    pop.v.v local.hits
    push.d 0
    conv.d.v
    pop.v.v local.i
look:
    push.l.v local.i
    push.i 100000
    set.i.v lt
    bf done
    push.s "x"
    conv.s.v
    push.l.v local.i
    call.i string 1
    add.v.v
    push.l.v local.m
    call.i ds_map_find_value 2
    push.l.v local.i
    set.v.v eq
    bf next
    push.l.v local.hits
    push.e 1
    add.i.v
    pop.v.v local.hits
next:
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b look
done:
    push.l.v local.hits
    ret.v
