; Sums 1 .. 10^7 in a loop over two locals.
.code main
.locals i sum
    push.d 0
    conv.d.v
    pop.v.v local.sum
    push.d 1
    conv.d.v
    pop.v.v local.i
loop:
    push.l.v local.i
    push.i 10000000
    set.i.v le
    bf done
    push.l.v local.sum
    push.l.v local.i
    add.v.v
    pop.v.v local.sum
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    push.l.v local.sum
    ret.v
