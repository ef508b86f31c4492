; DIRTY: fills the memory of its own segment above itself with FFh bytes
; and ends, so that the next program DOS loads there finds no zeros.

        cpu     8086
        org     100h

        mov     di, image_end
        mov     cx, sp
        sub     cx, 64          ; the stack in use stays
        sub     cx, di
        mov     al, 0FFh
        cld
        rep     stosb
        mov     ax, 4C00h
        int     21h

image_end:
