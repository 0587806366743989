; particles.asm: the same program in the fast forms (locals through push.l.v,
; integer constants).
.code main
.locals k f v y sum px py vx vy
    push.i 0
    conv.i.v
    pop.v.v local.k
init:
    push.l.v local.k
    push.i 1000
    set.i.v lt
    bf ready
    push.l.v local.k
    push.l.v local.k
    conv.v.i
    pop.v.v local.px[]
    push.l.v local.k
    push.i 100
    mod.i.v
    push.l.v local.k
    conv.v.i
    pop.v.v local.py[]
    push.l.v local.k
    push.i 7
    mod.i.v
    push.d 0.5
    mul.d.v
    push.l.v local.k
    conv.v.i
    pop.v.v local.vx[]
    push.i 0
    conv.i.v
    push.l.v local.k
    conv.v.i
    pop.v.v local.vy[]
    push.l.v local.k
    push.e 1
    add.i.v
    pop.v.v local.k
    b init
ready:
    push.i 0
    conv.i.v
    pop.v.v local.f
frame:
    push.l.v local.f
    push.i 1000
    set.i.v lt
    bf summed
    push.i 0
    conv.i.v
    pop.v.v local.k
each:
    push.l.v local.k
    push.i 1000
    set.i.v lt
    bf nextframe
    push.l.v local.k
    conv.v.i
    push.v local.vy[]
    push.d 0.1
    add.d.v
    pop.v.v local.v
    push.l.v local.k
    conv.v.i
    push.v local.py[]
    push.l.v local.v
    add.v.v
    pop.v.v local.y
    push.l.v local.y
    push.i 100
    set.i.v gt
    bf store
    push.i 100
    conv.i.v
    pop.v.v local.y
    push.l.v local.v
    neg.v.v
    push.d 0.8
    mul.d.v
    pop.v.v local.v
store:
    push.l.v local.v
    push.l.v local.k
    conv.v.i
    pop.v.v local.vy[]
    push.l.v local.y
    push.l.v local.k
    conv.v.i
    pop.v.v local.py[]
    push.l.v local.k
    conv.v.i
    push.v local.px[]
    push.l.v local.k
    conv.v.i
    push.v local.vx[]
    add.v.v
    push.l.v local.k
    conv.v.i
    pop.v.v local.px[]
    push.l.v local.k
    push.e 1
    add.i.v
    pop.v.v local.k
    b each
nextframe:
    push.l.v local.f
    push.e 1
    add.i.v
    pop.v.v local.f
    b frame
summed:
    push.i 0
    conv.i.v
    pop.v.v local.sum
    push.i 0
    conv.i.v
    pop.v.v local.k
total:
    push.l.v local.k
    push.i 1000
    set.i.v lt
    bf done
    push.l.v local.sum
    push.l.v local.k
    conv.v.i
    push.v local.px[]
    add.v.v
    push.l.v local.k
    conv.v.i
    push.v local.py[]
    add.v.v
    pop.v.v local.sum
    push.l.v local.k
    push.e 1
    add.i.v
    pop.v.v local.k
    b total
done:
    push.l.v local.sum
    ret.v
