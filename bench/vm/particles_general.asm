; particles.asm in the general forms: locals through push.v, constants
; pushed and compared as doubles.
.code main
.locals k f v y sum px py vx vy
    push.d 0
    conv.d.v
    pop.v.v local.k
init:
    push.v local.k
    push.d 1000
    set.d.v lt
    bf ready
    push.v local.k
    push.v local.k
    conv.v.i
    pop.v.v local.px[]
    push.v local.k
    push.d 100
    mod.d.v
    push.v local.k
    conv.v.i
    pop.v.v local.py[]
    push.v local.k
    push.d 7
    mod.d.v
    push.d 0.5
    mul.d.v
    push.v local.k
    conv.v.i
    pop.v.v local.vx[]
    push.d 0
    conv.d.v
    push.v local.k
    conv.v.i
    pop.v.v local.vy[]
    push.v local.k
    push.d 1
    add.d.v
    pop.v.v local.k
    b init
ready:
    push.d 0
    conv.d.v
    pop.v.v local.f
frame:
    push.v local.f
    push.d 1000
    set.d.v lt
    bf summed
    push.d 0
    conv.d.v
    pop.v.v local.k
each:
    push.v local.k
    push.d 1000
    set.d.v lt
    bf nextframe
    push.v local.k
    conv.v.i
    push.v local.vy[]
    push.d 0.1
    add.d.v
    pop.v.v local.v
    push.v local.k
    conv.v.i
    push.v local.py[]
    push.v local.v
    add.v.v
    pop.v.v local.y
    push.v local.y
    push.d 100
    set.d.v gt
    bf store
    push.d 100
    conv.d.v
    pop.v.v local.y
    push.v local.v
    neg.v.v
    push.d 0.8
    mul.d.v
    pop.v.v local.v
store:
    push.v local.v
    push.v local.k
    conv.v.i
    pop.v.v local.vy[]
    push.v local.y
    push.v local.k
    conv.v.i
    pop.v.v local.py[]
    push.v local.k
    conv.v.i
    push.v local.px[]
    push.v local.k
    conv.v.i
    push.v local.vx[]
    add.v.v
    push.v local.k
    conv.v.i
    pop.v.v local.px[]
    push.v local.k
    push.d 1
    add.d.v
    pop.v.v local.k
    b each
nextframe:
    push.v local.f
    push.d 1
    add.d.v
    pop.v.v local.f
    b frame
summed:
    push.d 0
    conv.d.v
    pop.v.v local.sum
    push.d 0
    conv.d.v
    pop.v.v local.k
total:
    push.v local.k
    push.d 1000
    set.d.v lt
    bf done
    push.v local.sum
    push.v local.k
    conv.v.i
    push.v local.px[]
    add.v.v
    push.v local.k
    conv.v.i
    push.v local.py[]
    add.v.v
    pop.v.v local.sum
    push.v local.k
    push.d 1
    add.d.v
    pop.v.v local.k
    b total
done:
    push.v local.sum
    ret.v
