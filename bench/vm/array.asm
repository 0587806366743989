; Fills a 10^6-element array with its indices, then sums it.
.code main
.locals i sum a
    push.d 0
    conv.d.v
    pop.v.v local.i
fill:
    push.l.v local.i
    push.i 1000000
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
    push.d 0
    conv.d.v
    pop.v.v local.sum
    push.d 0
    conv.d.v
    pop.v.v local.i
add:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf done
    push.l.v local.sum
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.sum
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b add
done:
    push.l.v local.sum
    ret.v
