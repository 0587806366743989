; fib.asm in the general forms: the argument through self, constants
; pushed and compared as doubles.
.script fib
    push.v self.argument0
    push.d 2
    set.d.v lt
    bf recurse
    push.v self.argument0
    ret.v
recurse:
    push.v self.argument0
    push.d 1
    sub.d.v
    call.i fib 1
    push.v self.argument0
    push.d 2
    sub.d.v
    call.i fib 1
    add.v.v
    ret.v
.code main
    push.d 27
    conv.d.v
    call.i fib 1
    ret.v
