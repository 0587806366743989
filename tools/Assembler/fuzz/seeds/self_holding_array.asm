; Seed: an array stored into one of its own elements (c[1] = c), which then
; holds itself; the leak check leaves such runs out.
.code main
.locals c
    push.e 1
    conv.i.v
    push.e 0
    pop.v.v local.c[]
    push.l.v local.c
    push.e 1
    pop.v.v local.c[]
    push.e 0
    conv.i.v
    ret.v
