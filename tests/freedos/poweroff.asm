; POWEROFF: writes DOS's buffers to the disks and ends qemu through its
; isa-debug-exit device at port F4h, which the runner gives the machine.

        cpu     8086
        org     100h

        mov     ah, 0Dh
        int     21h             ; every buffer to its disk
        mov     al, 0
        out     0F4h, al        ; qemu exits with status 1
        int     20h             ; no such device: back to the shell
