/* The catch point of every panic: __kelp_try(f, data, exception) calls
   f(data) and returns 0, or, when a panic unwinds out of f, stores the
   exception object in *exception and returns 1. Its unwind information names
   kelp_eh_personality and an LSDA whose one call site (the call of f) has a
   catch action, so the search phase stops here and the cleanup phase lands
   on .Llanding with the exception object in %rax. */
        .text
        .globl  __kelp_try
        .type   __kelp_try, @function
        .p2align 4
__kelp_try:
.Lfunc_begin:
        .cfi_startproc
        .cfi_personality 0x9b, .Lpersonality_ref
        .cfi_lsda 0x1b, .Llsda
        pushq   %rbx
        .cfi_def_cfa_offset 16
        .cfi_offset %rbx, -16
        movq    %rdx, %rbx
        movq    %rdi, %rax
        movq    %rsi, %rdi
.Lcall_begin:
        call    *%rax
.Lcall_end:
        xorl    %eax, %eax
        .cfi_remember_state
        popq    %rbx
        .cfi_def_cfa_offset 8
        ret
.Llanding:
        .cfi_restore_state
        movq    %rax, (%rbx)
        movl    $1, %eax
        popq    %rbx
        .cfi_def_cfa_offset 8
        ret
        .cfi_endproc
        .size   __kelp_try, .-__kelp_try

        .section .gcc_except_table,"a",@progbits
        .p2align 2
.Llsda:
        .byte   0xff  /* landing pads count from the function start */
        .byte   0xff  /* no type table */
        .byte   0x01  /* call-site fields: unsigned LEB128 */
        .uleb128 .Lcst_end - .Lcst_begin
.Lcst_begin:
        .uleb128 .Lcall_begin - .Lfunc_begin
        .uleb128 .Lcall_end - .Lcall_begin
        .uleb128 .Llanding - .Lfunc_begin
        .uleb128 1  /* action record 1 */
.Lcst_end:
        .byte   1  /* type filter 1: catch */
        .byte   0  /* no next action */

        .section .data.rel.ro.local,"aw",@progbits
        .p2align 3
.Lpersonality_ref:
        .quad   kelp_eh_personality

        .section .note.GNU-stack,"",@progbits
