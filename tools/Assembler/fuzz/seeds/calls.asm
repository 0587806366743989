; Seed: script calls, arguments, script_execute, strings and a local array.
.script twice
    push.v builtin.argument0
    push.v builtin.argument0
    add.v.v
    ret.v
.code main
.locals a s
    push.s "bc"
    conv.s.v
    pop.v.v local.s
    push.l.v local.s
    push.s "a"
    add.s.v
    pop.v.v local.s
    push.d 3
    conv.d.v
    push.i 2
    pop.v.v local.a[]
    push.i 2
    push.v local.a[]
    call.i twice 1
    push.e 0
    conv.i.v
    call.i script_execute 2
    dup.v 0
    popz.v
    conv.v.i
    push.i 1
    shl.i.i
    conv.i.s
    pop.v.s local.s
    push.l.v local.s
    ret.v
