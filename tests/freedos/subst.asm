; SUBST X: C:\PATH, for a kernel without SUBST: gives drive X: the entry of
; C: in the kernel's current directory structure (CDS), with PATH as its
; root and the SUBST flag set. The path is taken as written, in capitals.
; Errorlevel 1 when X: is past LASTDRIVE.

        cpu     8086
        org     100h

CDS_SIZE        equ     58h
CDS_FLAGS       equ     43h
CDS_CLUSTER     equ     49h
CDS_ROOT_LENGTH equ     4Fh
SUBST_FLAG      equ     1000h

        mov     si, 81h
.blank: lodsb
        cmp     al, ' '
        je      .blank
        and     al, 0DFh
        sub     al, 'A'
        mov     dl, al          ; the drive, 0 for A:
        inc     si              ; past its colon
.blank2: lodsb
        cmp     al, ' '
        je      .blank2
        dec     si              ; the path
        mov     ah, 52h
        int     21h             ; ES:BX the kernel's list of lists
        cmp     dl, [es:bx+21h]
        jae     .fail
        les     di, [es:bx+16h] ; the CDS
        push    es
        pop     ds
        mov     al, CDS_SIZE
        mul     dl
        mov     bx, di
        add     di, ax          ; X:'s entry
        add     bx, 2 * CDS_SIZE ; C:'s entry
        push    di
        push    si
        mov     si, bx
        mov     cx, CDS_SIZE
        rep     movsb           ; X: starts as a copy of C:
        pop     si
        pop     di
        push    cs
        pop     ds
        mov     bx, di
        xor     cx, cx
.copy:  lodsb
        cmp     al, 0Dh
        je      .end
        stosb
        inc     cx
        jmp     .copy
.end:   mov     al, 0
        stosb
        or      word [es:bx+CDS_FLAGS], SUBST_FLAG
        mov     word [es:bx+CDS_CLUSTER], 0FFFFh
        mov     [es:bx+CDS_ROOT_LENGTH], cx
        mov     ax, 4C00h
        int     21h
.fail:  mov     ax, 4C01h
        int     21h
