; sum.asm in the general forms: locals through push.v, constants pushed
; and compared as doubles.
.code main
.locals i sum
    push.d 0
    conv.d.v
    pop.v.v local.sum
    push.d 1
    conv.d.v
    pop.v.v local.i
loop:
    push.v local.i
    push.d 10000000
    set.d.v le
    bf done
    push.v local.sum
    push.v local.i
    add.v.v
    pop.v.v local.sum
    push.v local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b loop
done:
    push.v local.sum
    ret.v
