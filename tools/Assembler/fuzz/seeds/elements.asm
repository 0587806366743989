; Seed: element reads and writes of a local array across two rows, a shared
; copy written, reals combined with constants, locals and typed operands,
; and a string join.
.code main
.locals a b i v s
    push.d 0
    conv.d.v
    pop.v.v local.i
fill:
    push.l.v local.i
    push.i 4
    set.i.v lt
    bf filled
    push.l.v local.i
    push.d 0.5
    mul.d.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.s "x"
    conv.s.v
    push.i 32001
    pop.v.v local.a[]
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b fill
filled:
    push.l.v local.a
    pop.v.v local.b
    push.e 2
    push.v local.a[]
    push.l.v local.i
    sub.v.v
    push.d 3
    div.d.v
    pop.v.v local.v
    push.l.v local.v
    neg.v.v
    push.e 1
    pop.v.v local.b[]
    push.d 2
    push.l.v local.v
    set.v.d gt
    bf done
    push.i 32001
    push.v local.b[]
    push.s "y"
    conv.s.v
    add.v.v
    pop.v.v local.s
done:
    push.e 1
    push.v local.b[]
    push.e 1
    push.v local.a[]
    add.v.v
    ret.v
