; concat.asm in the general forms: locals through push.v, constants pushed
; and compared as doubles.
.code main
.locals i s
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.d 0
    conv.d.v
    pop.v.v local.i
loop:
    push.v local.i
    push.d 100000
    set.d.v lt
    bf done
    push.v local.s
    push.s "x"
    add.s.v
    pop.v.v local.s
    push.v local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b loop
done:
    push.v local.s
    ret.v
