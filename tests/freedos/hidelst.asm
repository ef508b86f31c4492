; HIDELST [O]: stays resident and answers the next program as a network
; drive may that hides its searches: INT 21h 4300h (get attributes) on the
; name zevtext.lst says "file not found", though the file is there. With
; O, the opens of that name (3Dh) fail too, with "sharing violation". The
; first program to end (INT 21h 4Ch) after it puts DOS's own INT 21h back.
; The rest of INT 21h goes to DOS.

        cpu     8086
        org     100h

        jmp     install

dos:    dd      0
opens:  db      0
hook:   cmp     ah, 4Ch
        je      .unhook
        cmp     ax, 4300h
        je      .named
        cmp     ah, 3Dh
        jne     .dos
        cmp     byte [cs:opens], 0
        je      .dos
.named: push    si
        push    di
        push    cx
        push    es
        push    cs
        pop     es
        mov     si, dx
        mov     di, listing
        mov     cx, listing_end - listing
        repe    cmpsb
        pop     es
        pop     cx
        pop     di
        pop     si
        jne     .dos
        cmp     ah, 43h
        mov     ax, 2           ; file not found
        je      .fail
        mov     ax, 20h         ; sharing violation
.fail:  push    bp
        mov     bp, sp
        or      byte [bp + 6], 1        ; the caller's carry
        pop     bp
        iret
.dos:   jmp     far [cs:dos]
.unhook:
        push    ds
        push    ax
        xor     ax, ax
        mov     ds, ax
        cli
        mov     ax, [cs:dos]
        mov     [21h * 4], ax
        mov     ax, [cs:dos + 2]
        mov     [21h * 4 + 2], ax
        sti
        pop     ax
        pop     ds
        jmp     far [cs:dos]
listing: db     'zevtext.lst', 0
listing_end:
resident_end:

install:
        cmp     byte [82h], 'O'
        jne     .hook
        mov     byte [opens], 1
.hook:  mov     ax, 3521h
        int     21h
        mov     [dos], bx
        mov     [dos + 2], es
        mov     dx, hook
        mov     ax, 2521h
        int     21h
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
