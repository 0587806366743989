; calls.asm in the general forms: arguments and locals through push.v,
; constants pushed and compared as doubles.
.script madd
.locals arr
    push.v self.argument0
    pop.v.v local.arr
    push.v self.argument3
    push.v self.argument1
    conv.v.i
    push.v local.arr[]
    push.v self.argument2
    mul.v.v
    add.v.v
    push.v self.argument4
    add.v.v
    ret.v
.code main
.locals i s a
    push.d 0
    conv.d.v
    pop.v.v local.i
fill:
    push.v local.i
    push.d 100
    set.d.v lt
    bf filled
    push.v local.i
    push.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.v local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b fill
filled:
    push.d 0
    conv.d.v
    pop.v.v local.s
    push.d 0
    conv.d.v
    pop.v.v local.i
loop:
    push.v local.i
    push.d 10000000
    set.d.v lt
    bf done
    push.v local.s
    push.d 1
    conv.d.v
    push.d 2
    conv.d.v
    push.v local.i
    push.d 100
    mod.d.v
    push.v local.a
    call.i madd 5
    pop.v.v local.s
    push.v local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b loop
done:
    push.v local.s
    ret.v
