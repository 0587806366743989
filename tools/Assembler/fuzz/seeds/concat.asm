; Seed: a string grown in a loop, counting down (the concatenation benchmark
; makes 10^5 rounds, which under the sanitizers copy gigabytes; a seed must
; run in well under a second).
.code main
.locals n s
    push.s "<"
    conv.s.v
    pop.v.v local.s
    push.i 1000
    conv.i.v
    pop.v.v local.n
grow:
    push.l.v local.n
    push.e 0
    set.i.v gt
    bf grown
    push.s "ab"
    push.l.v local.s
    add.v.s
    pop.v.v local.s
    push.l.v local.n
    push.e 1
    sub.i.v
    pop.v.v local.n
    b grow
grown:
    push.l.v local.s
    push.s ">"
    add.s.v
    ret.v
