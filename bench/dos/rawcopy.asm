; The floor of a listing on DOS: copies IN.ZEV to OUT.BIN in the current
; directory with INT 21h reads and writes of 32 KiB, and nothing else.
; Build: nasm -f bin -o RAWCOPY.COM rawcopy.asm
        org 0x100
BLOCK   equ 32768

        mov ax, 0x3d00          ; open for reading
        mov dx, input_name
        int 0x21
        jc fail
        mov si, ax
        mov ah, 0x3c            ; create
        xor cx, cx
        mov dx, output_name
        int 0x21
        jc fail
        mov di, ax
copy:   mov ah, 0x3f            ; read
        mov bx, si
        mov cx, BLOCK
        mov dx, buffer
        int 0x21
        jc fail
        test ax, ax
        jz done
        mov cx, ax
        mov ah, 0x40            ; write
        mov bx, di
        mov dx, buffer
        int 0x21
        jc fail
        jmp copy
done:   mov ah, 0x3e            ; close both
        mov bx, di
        int 0x21
        jc fail
        mov ah, 0x3e
        mov bx, si
        int 0x21
        mov ax, 0x4c00
        int 0x21
fail:   mov ax, 0x4c01
        int 0x21

input_name  db "IN.ZEV", 0
output_name db "OUT.BIN", 0
        align 16
buffer:
