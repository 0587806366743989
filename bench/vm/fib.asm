; Recursive fib(27) through script calls.
.script fib
    push.v builtin.argument0
    push.e 2
    set.i.v lt
    bf recurse
    push.v builtin.argument0
    ret.v
recurse:
    push.v builtin.argument0
    push.e 1
    sub.i.v
    call.i fib 1
    push.v builtin.argument0
    push.e 2
    sub.i.v
    call.i fib 1
    add.v.v
    ret.v
.code main
    push.e 27
    conv.i.v
    call.i fib 1
    ret.v
