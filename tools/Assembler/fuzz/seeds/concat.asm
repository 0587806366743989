; The concatenation benchmark cut to 10^3 rounds: a fuzz seed must run in well
; under a second under the sanitizers (10^5 rounds copy gigabytes).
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
    push.i 1000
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
