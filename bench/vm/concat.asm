; Builds a string from 10^5 concatenations.
.code main
.locals i s
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.d 0
    conv.d.v
    pop.v.v local.i
loop:
    push.l.v local.i
    push.i 100000
    set.i.v lt
    bf done
    push.l.v local.s
    push.s "x"
    add.s.v
    pop.v.v local.s
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    push.l.v local.s
    ret.v
