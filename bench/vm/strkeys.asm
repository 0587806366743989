; String keys in a game's loop: 1000 keys "x" + string(i) hold "on" in a
; ds_map; then 10^6 times a key "x" + string(i mod 2000) is built, looked up
; with ds_map_find_value (half of them are absent) and the value compared
; with a constant string.
.code main
.locals i m hits
    call.i ds_map_create 0
    pop.v.v local.m
    push.d 0
    conv.d.v
    pop.v.v local.i
fill:
    push.l.v local.i
    push.i 1000
    set.i.v lt
    bf filled
    push.s "on"
    conv.s.v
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
    push.i 1000000
    set.i.v lt
    bf done
    push.s "x"
    conv.s.v
    push.l.v local.i
    push.i 2000
    mod.i.v
    call.i string 1
    add.v.v
    push.l.v local.m
    call.i ds_map_find_value 2
    push.s "on"
    set.s.v eq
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
