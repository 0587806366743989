; Seed: scripts taking their arguments into locals, constants of each kind
; converted and stored, conversions between numbers and values, and an
; array argument written by the callee (copied, not shared).
.script madd
.locals arr k scale
    push.v self.argument0
    pop.v.v local.arr
    push.v self.argument1
    pop.v.v local.k
    push.e 2
    conv.i.v
    pop.v.v local.scale
    push.d 9
    conv.d.v
    push.e 1
    pop.v.v local.arr[]
    push.v self.argument3
    push.v local.k
    conv.v.i
    push.v local.arr[]
    push.v local.scale
    mul.v.v
    add.v.v
    push.v self.argument2
    conv.v.d
    conv.d.v
    add.v.v
    ret.v
.code main
.locals i s a
    push.e 0
    conv.i.v
    pop.v.v local.i
    push.d 0
    conv.d.v
    pop.v.v local.s
fill:
    push.v local.i
    push.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    push.v local.i
    push.e 4
    set.i.v lt
    bt fill
loop:
    push.v local.s
    push.b 1
    conv.b.v
    push.l 3
    conv.l.v
    push.v local.a
    call.i madd 4
    pop.v.v local.s
    push.v local.i
    push.e 1
    sub.i.v
    pop.v.v local.i
    push.v local.i
    push.e 0
    set.i.v gt
    bt loop
    push.v local.s
    ret.v
