; FAULT FUNCTION COUNT ERROR: stays resident and fails the COUNTth call of
; one INT 21h function, as DOS reports a failure: carry set, AX = ERROR.
; FUNCTION is AH in two hex digits, or AH and AL in four; COUNT is decimal,
; ERROR hex. Every other call, and every call after the failed one, goes on
; to DOS unchanged. DOSBox's own shell calls DOS directly, so only the
; programs that run afterwards are counted.
; Example: FAULT 3F 2 1E fails the second read with "read fault".

        cpu     8086
        org     100h

start:  jmp     install

previous:       dd 0            ; DOS's own INT 21h handler
function:       db 0            ; AH to fail
subfunction:    db 0            ; AL to fail, where subfunction_set
subfunction_set: db 0
remaining:      dw 0            ; calls to go; 0 once the failure is made
error:          dw 0

hook:   cmp     ah, [cs:function]
        jne     pass
        cmp     byte [cs:subfunction_set], 0
        je      matched
        cmp     al, [cs:subfunction]
        jne     pass
matched:
        cmp     word [cs:remaining], 0
        je      pass
        dec     word [cs:remaining]
        jnz     pass
        mov     ax, [cs:error]
        push    bp
        mov     bp, sp
        or      word [bp+6], 1  ; the caller's flags: carry
        pop     bp
        iret
pass:   jmp     far [cs:previous]

resident_end:

install:
        mov     si, 81h
        call    hex_number
        cmp     cx, 2
        je      only_ah
        cmp     cx, 4
        jne     usage
        mov     [subfunction], al
        mov     byte [subfunction_set], 1
        mov     al, ah
only_ah:
        mov     [function], al
        call    decimal_number
        jcxz    usage
        test    ax, ax
        jz      usage
        mov     [remaining], ax
        call    hex_number
        jcxz    usage
        mov     [error], ax

        mov     ax, 3521h
        int     21h
        mov     [previous], bx
        mov     [previous+2], es
        mov     ax, 2521h
        mov     dx, hook
        int     21h
        ; The environment is not needed while resident.
        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

usage:  mov     dx, usage_text
        mov     ah, 9
        int     21h
        mov     ax, 4C02h
        int     21h

; Skips blanks at SI, then reads digits in base BP (10 or 16) into AX; CX
; is the digit count.
number: call    skip_blanks
        xor     ax, ax
        xor     cx, cx
.next:  mov     bl, [si]
        sub     bl, '0'
        cmp     bl, 9
        jbe     .digit
        mov     bl, [si]
        and     bl, 0DFh        ; capitals
        sub     bl, 'A' - 10
        cmp     bl, 10
        jb      .done
.digit: xor     bh, bh
        cmp     bx, bp
        jae     .done
        mul     bp
        add     ax, bx
        inc     si
        inc     cx
        jmp     .next
.done:  ret

hex_number:
        mov     bp, 16
        jmp     number

decimal_number:
        mov     bp, 10
        jmp     number

skip_blanks:
        cmp     byte [si], ' '
        je      .skip
        cmp     byte [si], 9
        jne     .done
.skip:  inc     si
        jmp     skip_blanks
.done:  ret

usage_text:
        db      'usage: FAULT FUNCTION COUNT ERROR (hex, decimal, hex)', 13, 10, '$'
