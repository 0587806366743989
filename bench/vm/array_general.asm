; array.asm in the general forms: locals through push.v, constants pushed
; and compared as doubles.
.code main
.locals i sum a
    push.d 0
    conv.d.v
    pop.v.v local.i
fill:
    push.v local.i
    push.d 1000000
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
    pop.v.v local.sum
    push.d 0
    conv.d.v
    pop.v.v local.i
add:
    push.v local.i
    push.d 1000000
    set.d.v lt
    bf done
    push.v local.sum
    push.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.sum
    push.v local.i
    push.d 1
    add.d.v
    pop.v.v local.i
    b add
done:
    push.v local.sum
    ret.v
