; BSWAP: ends with errorlevel 0 where the processor has BSWAP, which the 486
; added, and with 6 where it faults on it as an invalid opcode, as a 386 does.

        cpu     486
        org     100h

        mov     ax, 2506h       ; the invalid-opcode interrupt
        mov     dx, invalid
        int     21h
        mov     eax, 12345678h
        bswap   eax
        cmp     eax, 78563412h
        jne     invalid
        mov     ax, 4C00h
        int     21h
invalid:
        mov     ax, 4C06h
        int     21h
