; TICKS: writes the BIOS's count of timer ticks since midnight (0040:006C,
; 18.2 a second) in decimal, then CR LF, to standard output. Two of them
; around a command time it inside one boot.
; Build: nasm -f bin -o TICKS.COM ticks.asm
        cpu     8086
        org     100h

        xor     ax, ax
        mov     es, ax
        cli
        mov     ax, [es:046Ch]
        mov     dx, [es:046Eh]
        sti
        mov     di, digits_end
        mov     bx, 10
.digit: mov     cx, ax          ; DX:AX / 10, one word at a time
        mov     ax, dx
        xor     dx, dx
        div     bx
        mov     si, ax
        mov     ax, cx
        div     bx
        dec     di
        add     dl, '0'
        mov     [di], dl
        mov     dx, si
        mov     cx, ax
        or      cx, dx
        jnz     .digit
        mov     dx, di
        mov     cx, digits_end + 2
        sub     cx, di
        mov     bx, 1
        mov     ah, 40h
        int     21h
        mov     ax, 4C00h
        int     21h

digits: times 10 db 0
digits_end:
        db      13, 10
