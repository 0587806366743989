; calls.asm: the same program in the fast forms (locals through push.l.v,
; integer constants).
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
    push.i 0
    conv.i.v
    pop.v.v local.i
fill:
    push.l.v local.i
    push.i 100
    set.i.v lt
    bf filled
    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b fill
filled:
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
loop:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.s
    push.i 1
    conv.i.v
    push.i 2
    conv.i.v
    push.l.v local.i
    push.i 100
    mod.i.v
    push.l.v local.a
    call.i madd 5
    pop.v.v local.s
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    push.l.v local.s
    ret.v
