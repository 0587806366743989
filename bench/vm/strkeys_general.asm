; strkeys.asm in the general forms: locals through push.v, constants pushed
; and compared as doubles, the constant string made a value first.
.code main
.locals i m hits
    call.i ds_map_create 0
    pop.v.v local.m
    push.d 0
    conv.d.v
    pop.v.v local.i
fill:
    push.v local.i
    push.d 1000
    set.d.v lt
    bf filled
    push.s "on"
    conv.s.v
    push.s "x"
    conv.s.v
    push.v local.i
    call.i string 1
    add.v.v
    push.v local.m
    call.i ds_map_add 3
    popz.v
    push.v local.i
    push.d 1
    add.d.v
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
    push.v local.i
    push.d 1000000
    set.d.v lt
    bf done
    push.s "x"
    conv.s.v
    push.v local.i
    push.d 2000
    mod.d.v
    call.i string 1
    add.v.v
    push.v local.m
    call.i ds_map_find_value 2
    push.s "on"
    conv.s.v
    set.v.v eq
    bf next
    push.v local.hits
    push.d 1
    add.d.v
    pop.v.v local.hits
next:
    push.v local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b look
done:
    push.v local.hits
    ret.v
