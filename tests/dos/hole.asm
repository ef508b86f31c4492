; HOLE: stays resident and leaves the next program 40 KiB, a free block
; with a block of its own right above it and no larger free block
; anywhere, as a crowded DOS does; a program that takes more than it was
; given writes over that block's header and breaks the chain of blocks.

        cpu     8086
        org     100h

HOLE_PARAGRAPHS equ 40 * 1024 / 16

        mov     bx, (image_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h             ; only the image is kept
        mov     bx, HOLE_PARAGRAPHS
        mov     ah, 48h
        int     21h             ; the hole, for now taken
        mov     [hole], ax
        mov     bx, 0FFFFh
        mov     ah, 48h
        int     21h             ; fails, and says how much is left
        mov     ah, 48h
        int     21h             ; all the rest, kept while resident
        mov     es, [hole]
        mov     ah, 49h
        int     21h
        mov     dx, (image_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

hole:   dw      0
image_end:
