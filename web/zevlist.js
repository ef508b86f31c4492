// The page: shows a ZEV text file's listing as it is scrolled to, and saves
// the listing that the zevlist command would write. Both come from the
// command's own core (zevlist-wasm.js); nothing leaves the computer.
"use strict";

const RECORD_LENGTH = 80;
// The listing travels to the page in parts of about this size, each a Blob
// that the browser may keep on disk.
const PART_SIZE = 2 * 1024 * 1024;
// The file is read in slices of this size, by this many workers at once,
// each at most this many slices ahead of the listing.
const READ_SIZE = 4 * 1024 * 1024;
const READERS = 4;
const SLICES_AHEAD = 2;
// At most this many parts of the listing wait for the page to write them.
const PARTS_AHEAD = 4;
// The listings that the page makes in the origin's private file system
// are named so; those older than this are what a closed page left behind.
const SPILL_PREFIX = "zevlist-listing-";
const SPILL_LEFT_MS = 60 * 60 * 1000;
// Chromium lets go of an ended worker's file within a second or so.
const SPILL_REMOVE_TRIES = 10;
const SPILL_REMOVE_MS = 500;
// The most text that the chosen lines may copy as.
const COPY_LIMIT = 4 * 1024 * 1024;
// The most of a download's listing made into Blobs at once; the rest the
// browser takes at its own pace.
const HELD_PARTS_SIZE = 64 * 1024 * 1024;
// How long a download's Blob is kept once it is handed to the browser.
const DOWNLOAD_HOLD_MS = 60 * 1000;
// Work that takes longer shows its progress and a Cancel.
const MOMENT_MS = 250;
// Browsers cap an element's height; longer listings scroll in proportion.
const MAX_SPACER_PX = 8000000;
const OPEN_FAILED = "unable to open specified file";
const READ_FAILED = "unable to read specified file";
const CREATE_FAILED = "unable to create ZEVTEXT.LST";
const WRITE_FAILED = "unable to write ZEVTEXT.LST";
const UNSUPPORTED = "This browser cannot run the page: it lacks WebAssembly SIMD. Use a current browser.";
const TOO_LATE = "Too late to cancel: the listing is whole, and ZEVTEXT.LST is being closed.";
const TOO_LATE_PART = "Too late to cancel: ZEVTEXT.LST is being closed with the lines listed before the failure.";

// Bytes 00 to 1F by their ASCII names, which every font can show (no font
// that a system has by default may hold the Unicode control pictures).
const CONTROL_NAMES = ["NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "TAB", "LF", "VT", "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"];
// Bytes 80 to FF as code page 437 draws them.
const HIGH_BYTES = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

// The file is read by READERS workers side by side, since one read from
// the browser's store takes longer than the core takes to list it: worker
// r reads slices r, r + READERS, and so on, into SLICES_AHEAD buffers of
// its own, each handed over whole (transferred, not copied) and given back
// once it is listed. A buffer let go and made anew for every slice is
// freed only when the worker that took it collects its garbage, which
// Firefox leaves for hundreds of megabytes. All goes through the page,
// since a worker that a page from file:// started may not start one of its
// own. Posts { index, slice, length }, or { index, failed } where a slice
// cannot be read or is shorter than the file promised (the file changed).
// Its source is this function's, so that the page needs no second file
// that a browser would refuse to load from file://.
function readingWorker() {
    onmessage = (event) => {
        const { file, first } = event.data;
        const buffers = Array.from({ length: SLICES_AHEAD }, () => new ArrayBuffer(READ_SIZE));
        let index = first;
        let reading = false;
        const readOn = async () => {
            if (reading)
                return;
            reading = true;
            for (; index * READ_SIZE < file.size && buffers.length > 0; index += READERS) {
                let slice = buffers.pop();
                const start = index * READ_SIZE;
                const length = Math.min(READ_SIZE, file.size - start);
                let filled = 0;
                try {
                    const reader = file.slice(start, start + length).stream().getReader({ mode: "byob" });
                    while (filled < length) {
                        const { value, done } = await reader.read(new Uint8Array(slice, filled, length - filled));
                        if (done)
                            break;
                        slice = value.buffer;
                        filled += value.byteLength;
                    }
                } catch {
                    filled = -1;
                }
                if (filled !== length) {
                    postMessage({ index, failed: true });
                    return;
                }
                postMessage({ index, slice, length }, [slice]);
            }
            reading = false;
        };
        // A buffer given back, listed.
        onmessage = ({ data }) => {
            buffers.push(data);
            readOn();
        };
        readOn();
    };
}

// The listing itself runs in a worker that the core is fed in, block by
// block, from the readers' slices; between blocks it goes back to its
// events, to take the next slice and to hear that the page has written a
// part. At most PARTS_AHEAD parts wait for the page's writer: a slow disk
// slows the listing rather than filling the memory. Started before it is
// needed, it makes its module ready at once. It posts { part, size, fed }
// for each part (fed: the input listed so far), { taken, buffer } for each
// slice it is done with, { progress } where it writes the listing itself,
// and { outcome, written, spilled } at the end.
function listingWorker() {
    let writeListing = () => 0;
    // What comes for a listing before it is ready to take it.
    let deliver = null;
    const early = [];
    onmessage = ({ data: { wasm } }) => {
        const ready = WebAssembly.instantiate(wasm, {
            zevlist: { write_listing: (pointer, size) => writeListing(pointer, size) },
        });
        onmessage = ({ data }) => {
            if (data.file === undefined) {
                (deliver ?? ((message) => early.push(message)))(data);
                return;
            }
            ready.then(({ instance }) => listFile(instance, data)).catch(() => {
                postMessage({ outcome: "write failed", written: 0, spilled: false });
            });
        };
    };
    const listFile = async (instance, { file, spillName }) => {
        const { size } = file;
        // Where the origin has a private file system (served over http, not
        // from file://), a listing to download goes into a file of it as it
        // is made, so that neither the page nor the browser holds it.
        let spill = null;
        if (spillName) {
            try {
                const directory = await navigator.storage.getDirectory();
                spill = await (await directory.getFileHandle(spillName, { create: true })).createSyncAccessHandle();
                // Only where it is needed: after a truncate, Firefox's close
                // takes as long as listing the file did (90 ms for 55 MB).
                if (spill.getSize() > 0)
                    spill.truncate(0);
            } catch {
                spill?.close();
                spill = null;
            }
        }
        let memory = null;
        // The input listed so far, the listing's bytes made so far, and the
        // parts the page has yet to write.
        let fed = 0;
        let written = 0;
        let waiting = 0;
        let lastProgress = 0;
        // The listing gathers in part until it is full, then moves to the
        // page, which makes a Blob of it or writes it while the listing goes
        // on here.
        let part = new Uint8Array(PART_SIZE);
        let pendingSize = 0;
        let spilled = 0;
        const sendPart = () => {
            if (spill) {
                // The same part again, once it is in the file.
                if (spill.write(part.subarray(0, pendingSize), { at: spilled }) !== pendingSize)
                    throw new Error("short write");
                spilled += pendingSize;
            } else if (pendingSize > 0) {
                ++waiting;
                postMessage({ part: part.buffer, size: pendingSize, fed }, [part.buffer]);
                part = new Uint8Array(PART_SIZE);
            }
            pendingSize = 0;
        };
        writeListing = (pointer, size) => {
            try {
                if (pendingSize + size > part.length)
                    sendPart();
                if (size > part.length)
                    part = new Uint8Array(size);
                part.set(new Uint8Array(memory.buffer, pointer, size), pendingSize);
            } catch {
                return 0;
            }
            pendingSize += size;
            written += size;
            return 1;
        };
        const { exports } = instance;
        memory = exports.memory;
        exports.start();

        // The slices in the order of the file, as they come.
        const slices = new Map();
        const sliceCount = Math.ceil(size / READ_SIZE);
        let next = 0;
        let slice = null;
        let used = 0;
        let finished = false;
        let readerFailed = false;
        const finish = (outcome) => {
            finished = true;
            try {
                if (!exports.end())
                    outcome = "write failed";
                sendPart();
                // No flush: the browser reads the file from where it was
                // written, and a listing left by a crash is cleared anyway.
                spill?.close();
            } catch {
                outcome = "write failed";
            }
            postMessage({ outcome, written, spilled: spill !== null });
        };
        const listOn = () => {
            while (!finished && waiting < PARTS_AHEAD) {
                if (!slice) {
                    if (next === sliceCount) {
                        finish("complete");
                        return;
                    }
                    const arrived = slices.get(next) ?? (readerFailed ? { failed: true } : null);
                    if (!arrived)
                        return;
                    slices.delete(next);
                    if (arrived.failed) {
                        // The lines before a failed read still reach the listing.
                        finish("read failed");
                        return;
                    }
                    slice = new Uint8Array(arrived.slice, 0, arrived.length);
                    used = 0;
                }
                const count = Math.min(exports.room_size(), slice.length - used);
                new Uint8Array(memory.buffer, exports.room(), count).set(slice.subarray(used, used + count));
                used += count;
                fed += count;
                if (!exports.feed(count)) {
                    finish("write failed");
                    return;
                }
                if (used === slice.length) {
                    postMessage({ taken: next, buffer: slice.buffer }, [slice.buffer]);
                    slice = null;
                    ++next;
                }
                const now = performance.now();
                if (spill && now - lastProgress > 100) {
                    lastProgress = now;
                    postMessage({ progress: fed });
                }
            }
        };
        // A slice, a reader that failed, or a part that the page wrote.
        deliver = (message) => {
            if (message.index !== undefined)
                slices.set(message.index, message);
            else if (message.readerFailed)
                readerFailed = true;
            else
                --waiting;
            listOn();
        };
        early.splice(0).forEach(deliver);
        listOn();
    };
}

// Finds a text in the lines of the listing, from the file in a worker, so
// that the whole listing is searched, not the rows on screen: each record's
// line as the core measures it (its code, a space, its text), forward or
// backward from a line. Posts { searched } now and then, and at the end
// { found } (a line number, or 0) or { failed }. To count, it goes through
// every line and posts { counted, searched } now and then and at the end,
// with done there. To copy lines first to last, it posts { copied } (the
// listing's bytes of them), { tooLong } or { failed }.
function findingWorker() {
    onmessage = (event) => (event.data.copy ? copy : search)(event.data).catch(() => postMessage({ failed: true }));
    // Each line as the listing writes it: the number three wide at least,
    // a space, the code, a space and the text, every LF in them as CR LF,
    // and CR LF at its end.
    const copy = async ({ wasm, file, copy: { first, last } }) => {
        const reader = new FileReaderSync();
        const { instance: { exports } } = await WebAssembly.instantiate(wasm, { zevlist: { write_listing: () => 0 } });
        const record = new Uint8Array(exports.memory.buffer, exports.record(), RECORD_LENGTH);
        const perSlice = Math.floor(READ_SIZE / RECORD_LENGTH);
        const longest = 32 + 2 * RECORD_LENGTH + 2;
        const text = new Uint8Array(COPY_LIMIT + longest);
        let used = 0;
        const put = (byte) => {
            if (byte === 0x0a)
                text[used++] = 0x0d;
            text[used++] = byte;
        };
        for (let start = first; start <= last; start += perSlice) {
            const end = Math.min(last, start + perSlice - 1);
            const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(RECORD_LENGTH * start, RECORD_LENGTH * (end + 1))));
            if (bytes.length !== RECORD_LENGTH * (end - start + 1)) {
                postMessage({ failed: true });
                return;
            }
            for (let number = start; number <= end; ++number) {
                const offset = RECORD_LENGTH * (number - start);
                record.set(bytes.subarray(offset, offset + RECORD_LENGTH));
                const length = exports.measure() & 0xff;
                for (const digit of String(number).padStart(3, " "))
                    text[used++] = digit.charCodeAt(0);
                text[used++] = 0x20;
                put(record[0]);
                text[used++] = 0x20;
                for (let at = 1; at <= length; ++at)
                    put(record[at]);
                text[used++] = 0x0d;
                text[used++] = 0x0a;
                if (used > COPY_LIMIT) {
                    postMessage({ tooLong: true });
                    return;
                }
            }
        }
        const copied = text.slice(0, used);
        postMessage({ copied: copied.buffer }, [copied.buffer]);
    };
    const search = async ({ wasm, file, needle, from, step, count }) => {
        const reader = new FileReaderSync();
        const { instance: { exports } } = await WebAssembly.instantiate(wasm, { zevlist: { write_listing: () => 0 } });
        const record = new Uint8Array(exports.memory.buffer, exports.record(), RECORD_LENGTH);
        const records = Math.max(0, Math.floor(file.size / RECORD_LENGTH) - 1);
        const line = new Uint8Array(RECORD_LENGTH + 1);
        const holds = (length) => {
            for (let at = 0; at + needle.length <= length; ++at) {
                let same = 0;
                while (same < needle.length && line[at + same] === needle[same])
                    ++same;
                if (same === needle.length)
                    return true;
            }
            return false;
        };
        const perSlice = Math.floor(READ_SIZE / RECORD_LENGTH);
        let lastProgress = 0;
        let counted = 0;
        // Lines are 1 to records; line n is the record at byte 80 n.
        for (let next = from + step; next >= 1 && next <= records;) {
            const first = step > 0 ? next : Math.max(1, next - perSlice + 1);
            const last = step > 0 ? Math.min(records, next + perSlice - 1) : next;
            let bytes;
            try {
                bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(RECORD_LENGTH * first, RECORD_LENGTH * (last + 1))));
            } catch {
                postMessage({ failed: true });
                return;
            }
            for (let index = 0; index <= last - first; ++index) {
                const number = step > 0 ? first + index : last - index;
                const offset = RECORD_LENGTH * (number - first);
                record.set(bytes.subarray(offset, offset + RECORD_LENGTH));
                const length = exports.measure() & 0xff;
                line[0] = record[0];
                line[1] = 0x20;
                line.set(record.subarray(1, 1 + length), 2);
                if (holds(2 + length)) {
                    if (!count) {
                        postMessage({ found: number });
                        return;
                    }
                    ++counted;
                }
            }
            next = step > 0 ? last + 1 : first - 1;
            const now = performance.now();
            if (now - lastProgress > 200) {
                lastProgress = now;
                postMessage(count ? { counted, searched: last } : { searched: Math.abs(next - from) });
            }
        }
        postMessage(count ? { counted, searched: records, done: true } : { found: 0 });
    };
}

function decodeModule() {
    const text = atob(ZEVLIST_WASM);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i)
        bytes[i] = text.charCodeAt(i);
    return bytes;
}

function startPage() {
    const wasm = decodeModule();
    // A browser without WebAssembly, or without its SIMD or bulk memory,
    // refuses the module: it says so, rather than show a page that lists
    // nothing.
    if (typeof WebAssembly !== "object" || !WebAssembly.validate(wasm)) {
        document.getElementById("input").disabled = true;
        document.getElementById("error").textContent = UNSUPPORTED;
        document.documentElement.dataset.ready = "false";
        return;
    }
    const workerSource = `"use strict";\nconst PART_SIZE = ${PART_SIZE};\nconst PARTS_AHEAD = ${PARTS_AHEAD};\n`
        + `const READ_SIZE = ${READ_SIZE};\n`
        + `(${listingWorker.toString()})();\n`;
    const workerUrl = URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" }));
    const readingSource = `"use strict";\nconst READ_SIZE = ${READ_SIZE};\nconst READERS = ${READERS};\n`
        + `const SLICES_AHEAD = ${SLICES_AHEAD};\n`
        + `(${readingWorker.toString()})();\n`;
    const readingUrl = URL.createObjectURL(new Blob([readingSource], { type: "text/javascript" }));
    const findingSource = `"use strict";\nconst RECORD_LENGTH = ${RECORD_LENGTH};\nconst READ_SIZE = ${READ_SIZE};\n`
        + `const COPY_LIMIT = ${COPY_LIMIT};\n`
        + `(${findingWorker.toString()})();\n`;
    const findingUrl = URL.createObjectURL(new Blob([findingSource], { type: "text/javascript" }));
    const element = (id) => document.getElementById(id);
    const input = element("input");
    const summary = element("summary");
    const saveButton = element("save");
    const cancelButton = element("cancel");
    const progress = element("progress");
    const progressLabel = element("progress-label");
    const status = element("status");
    const error = element("error");
    const table = element("table");
    const viewport = element("viewport");
    const spacer = element("spacer");
    const rowsBox = element("rows");
    const goTo = element("goto");
    const findText = element("find");
    const findNext = element("find-next");
    const findPrevious = element("find-previous");
    const findCount = element("find-count");
    const copyButton = element("copy");

    // The same core measures the records on screen: what part of each one
    // the listing shows.
    const measurer = new WebAssembly.Instance(new WebAssembly.Module(wasm), {
        zevlist: { write_listing: () => 0 },
    }).exports;

    let file = null;
    let records = 0;
    // The chosen lines: where the choice began and ended, and the two in
    // order; and their text as the worker makes it, once it has.
    let chosen = null;
    let rowHeight = 24;
    let shownFirst = -1;
    // The first row on screen (0 the first line), and the scroll position
    // that the page last set for it.
    let topRow = 0;
    let scrollSet = -1;
    let renderGeneration = 0;
    let job = null;
    // A second click while the save dialog is open is no second save.
    let choosingFile = false;
    // The workers of the next save, started before it: a browser may take a
    // tenth of a second to start a worker and make its module ready.
    const startWorkers = () => {
        const worker = new Worker(workerUrl);
        worker.postMessage({ wasm });
        return { worker, readers: Array.from({ length: READERS }, () => new Worker(readingUrl)) };
    };
    let spare = startWorkers();
    let downloadUrl = null;
    // Counts the files chosen, so that only the last one is shown.
    let fileChoice = 0;
    // The name of the last listing made in the private file system.
    let lastSpill = null;
    // A worker just ended (a save cancelled) holds its file a moment more;
    // another page's file, held, is tried once.
    const removeSpill = (name, tries = SPILL_REMOVE_TRIES) => {
        navigator.storage?.getDirectory().then((directory) => directory.removeEntry(name)).catch((problem) => {
            if (problem?.name !== "NotFoundError" && tries > 1)
                setTimeout(() => removeSpill(name, tries - 1), SPILL_REMOVE_MS);
        });
    };

    const say = (text) => {
        status.textContent = text;
    };
    const fail = (text) => {
        error.textContent = text;
    };

    // Bytes as the page shows them: runs of printable ASCII as text, and
    // each byte that does not print as a name or a letter of its own that
    // stands out.
    const shownBytes = (bytes) => {
        const nodes = [];
        let plain = "";
        for (const byte of bytes) {
            if (byte >= 0x20 && byte < 0x7f) {
                plain += String.fromCharCode(byte);
                continue;
            }
            if (plain)
                nodes.push(plain);
            plain = "";
            const span = document.createElement("span");
            span.className = byte < 0x80 ? "byte control" : "byte";
            span.textContent = byte < 0x20 ? CONTROL_NAMES[byte] : byte === 0x7f ? "DEL" : HIGH_BYTES[byte - 0x80];
            span.title = "byte " + byte.toString(16).toUpperCase().padStart(2, "0");
            nodes.push(span);
        }
        if (plain)
            nodes.push(plain);
        return nodes;
    };

    const cell = (className, nodes) => {
        const span = document.createElement("span");
        span.setAttribute("role", "cell");
        span.className = className;
        span.append(...nodes);
        return span;
    };

    const makeRow = (number, record) => {
        new Uint8Array(measurer.memory.buffer, measurer.record(), RECORD_LENGTH).set(record);
        const length = measurer.measure() & 0xff;
        const row = document.createElement("div");
        row.setAttribute("role", "row");
        row.setAttribute("aria-rowindex", String(number + 1));
        row.className = chosen && number >= chosen.low && number <= chosen.high ? "row chosen" : "row";
        row.dataset.line = String(number);
        row.append(cell("number", [String(number)]), cell("code", shownBytes(record.subarray(0, 1))),
            cell("text", shownBytes(record.subarray(1, 1 + length))));
        return row;
    };

    const visibleRows = () => Math.max(1, Math.ceil(viewport.clientHeight / rowHeight));
    const spacerHeight = () => Math.min(records * rowHeight, MAX_SPACER_PX);
    const scaled = () => records * rowHeight > MAX_SPACER_PX;
    const lastFirst = () => Math.max(0, records - visibleRows());

    // The first row on screen for the scroll position, and back.
    const firstForScroll = () => {
        if (!scaled())
            return Math.min(Math.floor(viewport.scrollTop / rowHeight), lastFirst());
        const range = viewport.scrollHeight - viewport.clientHeight;
        return range > 0 ? Math.round((viewport.scrollTop / range) * lastFirst()) : 0;
    };
    // The keys move the first row itself, never through the scroll
    // position: where the scroll is scaled, a pixel is many lines, and the
    // position the browser keeps is rounded.
    const scrollToRow = (first) => {
        topRow = Math.max(0, Math.min(first, lastFirst()));
        if (!scaled())
            viewport.scrollTop = topRow * rowHeight;
        else
            viewport.scrollTop = lastFirst() > 0 ? (topRow / lastFirst()) * (viewport.scrollHeight - viewport.clientHeight) : 0;
        scrollSet = viewport.scrollTop;
        render(true);
    };
    // A scroll that the page did not make (the wheel, the scroll bar) moves
    // the first row to the scroll position. Firefox tells the position it
    // was set to a pixel off once it has laid it out.
    const scrolled = () => {
        if (Math.abs(viewport.scrollTop - scrollSet) < 2)
            return;
        scrollSet = -1;
        topRow = firstForScroll();
        render(false);
    };

    // Only the rows on screen are in the document, read from the file as
    // they are scrolled to: row n is the record at byte 80 n.
    async function render(force) {
        if (!file || records === 0) {
            rowsBox.replaceChildren();
            return;
        }
        const first = Math.min(topRow, lastFirst());
        const count = Math.min(visibleRows() + 1, records - first);
        if (!force && first === shownFirst)
            return;
        shownFirst = first;
        const generation = ++renderGeneration;
        const shownFile = file;
        let bytes;
        try {
            const start = RECORD_LENGTH * (first + 1);
            bytes = new Uint8Array(await shownFile.slice(start, start + RECORD_LENGTH * count).arrayBuffer());
        } catch {
            if (shownFile === file)
                fail(READ_FAILED);
            return;
        }
        if (generation !== renderGeneration || shownFile !== file)
            return;
        const rows = [];
        for (let i = 0; i + RECORD_LENGTH <= bytes.length; i += RECORD_LENGTH)
            rows.push(makeRow(first + 1 + i / RECORD_LENGTH, bytes.subarray(i, i + RECORD_LENGTH)));
        rowsBox.replaceChildren(...rows);
        rowsBox.style.top = (scaled() ? viewport.scrollTop : first * rowHeight) + "px";
    }

    // A folder comes as a File too, one that cannot be read: it is refused
    // as the command refuses it, and the listing shown before goes.
    async function showFile(chosen) {
        cancel();
        const choice = ++fileChoice;
        let readable = true;
        try {
            await chosen.slice(0, 1).arrayBuffer();
        } catch {
            readable = false;
        }
        if (choice !== fileChoice)
            return;
        file = readable ? chosen : null;
        error.textContent = readable ? "" : OPEN_FAILED;
        say("");
        // Every whole record after the first is a line; a piece at the end
        // is not.
        records = file ? Math.max(0, Math.floor(file.size / RECORD_LENGTH) - 1) : 0;
        summary.textContent = file ? `${file.name}: ${file.size.toLocaleString("en")} bytes, `
            + `${records.toLocaleString("en")} line${records === 1 ? "" : "s"}.` : "No file chosen.";
        table.setAttribute("aria-rowcount", String(records + 1));
        spacer.style.height = spacerHeight() + "px";
        viewport.scrollTop = 0;
        topRow = 0;
        scrollSet = viewport.scrollTop;
        shownFirst = -1;
        saveButton.disabled = !file;
        // An empty listing is no place to stop at.
        viewport.tabIndex = records > 0 ? 0 : -1;
        goTo.disabled = records === 0;
        findText.disabled = findNext.disabled = findPrevious.disabled = records === 0;
        stopFinding();
        found = 0;
        choose(null);
    }

    function showProgress(shown) {
        cancelButton.hidden = !shown;
        progress.hidden = !shown;
        progressLabel.hidden = !shown;
    }

    function finish(text, failure) {
        if (job) {
            clearTimeout(job.timer);
            job.worker.terminate();
            for (const reader of job.readers)
                reader.terminate();
            spare = startWorkers();
        }
        job = null;
        // Focus stays on the controls: Cancel goes, and Save takes its place.
        const cancelFocused = document.activeElement === cancelButton;
        showProgress(false);
        saveButton.removeAttribute("aria-disabled");
        saveButton.disabled = !file;
        if (cancelFocused && file)
            saveButton.focus();
        say(text);
        if (failure)
            fail(failure);
    }

    function cancel() {
        if (!job)
            return;
        // The file's close commits what is written: an abort then would
        // stop nothing, and "not saved" would be untrue. What it closes is
        // the listing's outcome: after a failed read, the lines before it.
        if (job.closing) {
            say(job.closing === "complete" ? TOO_LATE : TOO_LATE_PART);
            return;
        }
        const { writable, gathering } = job;
        finish("Cancelled: the listing was not saved.");
        writable?.abort().catch(() => {});
        gathering?.writer.abort().catch(() => {});
    }

    // The listing, part by part, into the file the user chose or into a
    // Blob that the browser then downloads. Its first HELD_PARTS_SIZE bytes
    // are Blobs made at once, the rest a stream that the browser takes at
    // its own pace (to disk, for Chromium): a Blob of each part, made as
    // fast as the listing goes, outran Chromium's store on a 4 GiB input,
    // and the download failed, where the stream's browser side is slower.
    async function save() {
        if (!file || job || choosingFile)
            return;
        error.textContent = "";
        const listed = file;
        let writable = null;
        if (typeof window.showSaveFilePicker === "function") {
            choosingFile = true;
            try {
                const handle = await window.showSaveFilePicker({ suggestedName: "ZEVTEXT.LST" });
                writable = await handle.createWritable();
            } catch (problem) {
                if (problem && problem.name === "AbortError")
                    return;
                fail(CREATE_FAILED);
                return;
            } finally {
                choosingFile = false;
            }
        }
        // A download is listed into the private file system where there
        // is one. The last save's listing there goes as the next begins;
        // each has a name of its own, so that the worker never truncates
        // a file that the browser may still be reading.
        const spillName = writable ? null : `${SPILL_PREFIX}${Date.now()}.lst`;
        if (!writable && lastSpill)
            removeSpill(lastSpill);
        lastSpill = spillName;
        let writing = Promise.resolve();
        const heldParts = [];
        let held = 0;
        const { worker, readers } = spare;
        spare = null;
        const thisJob = { worker, readers, writable, gathering: null, timer: 0, closing: null };
        job = thisJob;
        // Disabled, the focused button would drop the focus to the page.
        saveButton.setAttribute("aria-disabled", "true");
        progress.value = 0;
        thisJob.timer = setTimeout(() => showProgress(true), MOMENT_MS);
        say("Listing…");
        const writeFailed = () => {
            if (job !== thisJob)
                return;
            finish("", WRITE_FAILED);
            writable?.abort().catch(() => {});
            thisJob.gathering?.writer.abort().catch(() => {});
        };
        worker.onerror = (event) => {
            event.preventDefault();
            if (job === thisJob)
                finish("", WRITE_FAILED);
        };
        // Progress counts the input whose listing is written.
        const written = (fed) => {
            if (job !== thisJob)
                return;
            progress.value = listed.size > 0 ? (100 * fed) / listed.size : 100;
            worker.postMessage({ written: true });
        };
        worker.onmessage = async (event) => {
            if (job !== thisJob)
                return;
            const message = event.data;
            if (message.taken !== undefined) {
                readers[message.taken % READERS].postMessage(message.buffer, [message.buffer]);
            } else if (message.progress !== undefined) {
                progress.value = listed.size > 0 ? (100 * message.progress) / listed.size : 100;
            } else if (message.part) {
                const part = new Uint8Array(message.part, 0, message.size);
                if (!writable && !thisJob.gathering && held + part.length <= HELD_PARTS_SIZE) {
                    // A Blob at once, within the bound; once the stream has
                    // begun, the rest goes into it, in order.
                    held += part.length;
                    heldParts.push(new Blob([part]));
                    written(message.fed);
                    return;
                }
                if (!writable && !thisJob.gathering) {
                    const { readable, writable: parts } = new TransformStream();
                    const blob = new Response(readable).blob();
                    blob.catch(() => {});
                    thisJob.gathering = { writer: parts.getWriter(), blob };
                }
                // The first write that fails ends the save.
                const target = writable ?? thisJob.gathering.writer;
                writing = writing.then(() => target.write(part)).then(() => written(message.fed), () => {
                    writeFailed();
                });
            } else if (message.outcome !== undefined) {
                // As the command does, the lines before a failed read stay in
                // a chosen file; a download is made only of a whole listing.
                await writing;
                if (job !== thisJob)
                    return;
                try {
                    if (writable) {
                        thisJob.closing = message.outcome;
                        await writable.close();
                    }
                } catch {
                    writeFailed();
                    return;
                }
                // Ended while it closed (a failure elsewhere), and maybe
                // saved again since.
                if (job !== thisJob)
                    return;
                if (message.outcome === "read failed") {
                    finish("", READ_FAILED);
                    return;
                }
                if (message.outcome !== "complete") {
                    finish("", WRITE_FAILED);
                    return;
                }
                if (!writable) {
                    let listing = new Blob(heldParts, { type: "application/octet-stream" });
                    if (thisJob.gathering) {
                        try {
                            await thisJob.gathering.writer.close();
                            listing = new Blob([...heldParts, await thisJob.gathering.blob], { type: "application/octet-stream" });
                        } catch {
                            finish("", WRITE_FAILED);
                            return;
                        }
                        if (job !== thisJob)
                            return;
                    }
                    if (message.spilled) {
                        try {
                            listing = await (await (await navigator.storage.getDirectory()).getFileHandle(spillName)).getFile();
                        } catch {
                            finish("", WRITE_FAILED);
                            return;
                        }
                        if (job !== thisJob)
                            return;
                    }
                    if (downloadUrl)
                        URL.revokeObjectURL(downloadUrl);
                    downloadUrl = URL.createObjectURL(listing);
                    // The browser has begun the download long before; let go
                    // of the Blob, which Chromium keeps in files of its
                    // profile for as long as the page holds it.
                    const url = downloadUrl;
                    setTimeout(() => {
                        URL.revokeObjectURL(url);
                        if (downloadUrl === url)
                            downloadUrl = null;
                    }, DOWNLOAD_HOLD_MS);
                    const link = document.createElement("a");
                    link.href = downloadUrl;
                    link.download = "ZEVTEXT.LST";
                    link.hidden = true;
                    document.body.append(link);
                    link.click();
                    link.remove();
                }
                // A download's end is the browser's to see, not the page's.
                const bytes = message.written.toLocaleString("en");
                finish(writable ? `Saved ZEVTEXT.LST: ${bytes} bytes.` : `ZEVTEXT.LST (${bytes} bytes) handed to the browser to download.`);
            }
        };
        // The readers' slices go on to the listing worker.
        readers.forEach((reader, first) => {
            reader.onmessage = ({ data }) => worker.postMessage(data, data.slice ? [data.slice] : []);
            reader.onerror = (event) => {
                event.preventDefault();
                worker.postMessage({ readerFailed: true });
            };
            reader.postMessage({ file: listed, first });
        });
        worker.postMessage({ file: listed, spillName });
    }

    // The same file chosen again is a change too, and is read again.
    input.addEventListener("click", () => {
        input.value = "";
    });
    input.addEventListener("change", () => {
        if (input.files.length > 0)
            showFile(input.files[0]);
    });
    document.addEventListener("dragover", (event) => {
        event.preventDefault();
        document.body.classList.add("dragging");
    });
    document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
    document.addEventListener("drop", (event) => {
        event.preventDefault();
        document.body.classList.remove("dragging");
        const dropped = event.dataTransfer.files;
        if (dropped.length > 0)
            showFile(dropped[0]);
    });
    saveButton.addEventListener("click", save);
    cancelButton.addEventListener("click", cancel);
    document.addEventListener("keydown", (event) => {
        if (event.key === "Escape")
            cancel();
    });
    viewport.addEventListener("scroll", scrolled, { passive: true });
    viewport.addEventListener("keydown", (event) => {
        const first = topRow;
        const page = Math.max(1, visibleRows() - 1);
        const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
        if (event.shiftKey && (event.key === "ArrowDown" || event.key === "ArrowUp") && records > 0) {
            // The choice grows or shrinks by a line at its end, which stays on
            // screen; it begins at the first line on screen.
            const end = chosen ? Math.max(1, Math.min(records, chosen.end + moves[event.key])) : topRow + 1;
            choose(chosen ? chosen.anchor : end, end);
            if (end <= topRow)
                scrollToRow(end - 1);
            else if (end > topRow + visibleRows() - 1)
                scrollToRow(end - visibleRows() + 1);
        } else if (event.key in moves)
            scrollToRow(first + moves[event.key]);
        else if (event.key === "Home")
            scrollToRow(0);
        else if (event.key === "End")
            scrollToRow(records);
        else
            return;
        event.preventDefault();
    });
    window.addEventListener("resize", () => render(true));
    // Find: from the first line on screen, the next or the previous line
    // that holds the text, by a worker of its own; a new search ends the
    // last one.
    let finder = null;
    let found = 0;
    // The count of the lines that hold the text goes on through the whole
    // listing in a worker of its own, for as long as the text is the same.
    let counter = null;
    let countedText = null;
    let lastCountShown = 0;
    function stopFinder() {
        finder?.terminate();
        finder = null;
    }
    function stopFinding() {
        stopFinder();
        counter?.terminate();
        counter = null;
        countedText = null;
        findCount.textContent = "";
    }
    const lines = (count) => `${count.toLocaleString("en")} line${count === 1 ? "" : "s"}`;
    // A screen reader is told the count at most once a second, and at its end.
    function startCounting(text, needle) {
        counter?.terminate();
        const counted = file;
        const worker = new Worker(findingUrl);
        counter = worker;
        countedText = text;
        lastCountShown = 0;
        findCount.textContent = `Counting the lines that hold “${text}”…`;
        worker.onerror = (event) => {
            event.preventDefault();
            if (counter === worker)
                findCount.textContent = "";
        };
        worker.onmessage = (event) => {
            if (counter !== worker || counted !== file)
                return;
            const message = event.data;
            if (message.failed) {
                findCount.textContent = "";
                return;
            }
            if (message.done) {
                findCount.textContent = `${message.counted.toLocaleString("en")} of ${lines(records)} `
                    + `${message.counted === 1 ? "holds" : "hold"} “${text}”.`;
                worker.terminate();
                return;
            }
            const now = performance.now();
            if (now - lastCountShown < 1000)
                return;
            lastCountShown = now;
            findCount.textContent = `${message.counted.toLocaleString("en")} of the first ${lines(message.searched)} `
                + `of ${records.toLocaleString("en")} ${message.counted === 1 ? "holds" : "hold"} “${text}” so far…`;
        };
        worker.postMessage({ wasm, file: counted, needle, from: 0, step: 1, count: true });
    }
    function find(step) {
        stopFinder();
        const text = findText.value;
        if (text === "" || !file)
            return;
        const needle = new Uint8Array([...text].map((character) => character.charCodeAt(0) & 0xff));
        if (countedText !== text)
            startCounting(text, needle);
        const from = found > topRow && found <= topRow + visibleRows() ? found : topRow + (step > 0 ? 0 : 1);
        const searched = file;
        const worker = new Worker(findingUrl);
        finder = worker;
        say(`Finding “${text}”…`);
        worker.onerror = (event) => {
            event.preventDefault();
            stopFinder();
            fail(READ_FAILED);
        };
        worker.onmessage = (event) => {
            if (finder !== worker || searched !== file)
                return;
            const message = event.data;
            if (message.searched !== undefined) {
                say(`Finding “${text}”: ${message.searched.toLocaleString("en")} lines searched…`);
                return;
            }
            stopFinder();
            if (message.failed) {
                fail(READ_FAILED);
            } else if (message.found === 0) {
                const where = from === 0 ? "in the listing" : `${step > 0 ? "after" : "before"} line ${from.toLocaleString("en")}`;
                say(`“${text}” is not found ${where}.`);
            } else {
                found = message.found;
                say(`“${text}” is on line ${found.toLocaleString("en")}.`);
                scrollToRow(found - 1);
            }
        };
        worker.postMessage({ wasm, file: searched, needle, from, step });
    }
    findNext.addEventListener("click", () => find(1));
    findPrevious.addEventListener("click", () => find(-1));
    findText.addEventListener("keydown", (event) => {
        if (event.key !== "Enter")
            return;
        event.preventDefault();
        find(event.shiftKey ? -1 : 1);
    });

    // The chosen lines: a click chooses a line, Shift and a click or
    // Shift+Up and Shift+Down choose the lines from there. Their text comes
    // from the file through a worker, so that lines far apart copy as well
    // as near ones; Ctrl+C and Copy copy it once it is there.
    let copier = null;
    function choose(anchor, end = anchor) {
        copier?.terminate();
        copier = null;
        chosen = null;
        copyButton.disabled = true;
        if (anchor !== null && file && records > 0) {
            const low = Math.min(anchor, end);
            const high = Math.max(anchor, end);
            chosen = { anchor, end, low, high, text: null, tooLong: false, failed: false };
            chosen.ready = new Promise((resolve) => {
                chosen.done = resolve;
            });
            copyButton.disabled = false;
            const thisChoice = chosen;
            const worker = new Worker(findingUrl);
            copier = worker;
            const settle = (change) => {
                Object.assign(thisChoice, change);
                thisChoice.done();
                if (copier === worker)
                    copier = null;
                worker.terminate();
            };
            worker.onerror = (event) => {
                event.preventDefault();
                settle({ failed: true });
            };
            worker.onmessage = (event) => {
                const message = event.data;
                if (message.copied)
                    settle({ text: new Uint8Array(message.copied) });
                else
                    settle({ tooLong: Boolean(message.tooLong), failed: Boolean(message.failed) });
            };
            worker.postMessage({ wasm, file, copy: { first: low, last: high } });
            const count = high - low + 1;
            say(`${count === 1 ? `Line ${low.toLocaleString("en")}` : `Lines ${low.toLocaleString("en")} to ${high.toLocaleString("en")}`}`
                + ` chosen: Ctrl+C or Copy copies ${count === 1 ? "it" : "them"}.`);
        }
        render(true);
    }
    const chosenWords = () => chosen.low === chosen.high ? `line ${chosen.low.toLocaleString("en")}`
        : `lines ${chosen.low.toLocaleString("en")} to ${chosen.high.toLocaleString("en")}`;
    // The text as it is saved, byte for byte, each byte the character of its
    // number (Latin-1); or why it cannot be copied.
    const copiedText = () => {
        if (chosen.failed)
            return { failure: READ_FAILED };
        if (chosen.tooLong)
            return { refusal: `The ${chosenWords()} are more than ${COPY_LIMIT / 1024 / 1024} MiB of text: choose fewer lines to copy.` };
        let text = "";
        for (let at = 0; at < chosen.text.length; at += 8192)
            text += String.fromCharCode(...chosen.text.subarray(at, at + 8192));
        return { text };
    };
    const copied = (result) => {
        if (result.failure)
            fail(result.failure);
        else if (result.refusal)
            say(result.refusal);
        else
            say(`Copied ${chosenWords()}: ${result.text.length.toLocaleString("en")} characters.`);
    };
    rowsBox.addEventListener("click", (event) => {
        const row = event.target.closest(".row");
        if (!row)
            return;
        const line = Number(row.dataset.line);
        choose(event.shiftKey && chosen ? chosen.anchor : line, line);
        viewport.focus({ preventScroll: true });
    });
    // Ctrl+C copies the chosen lines, unless text of the page is selected.
    document.addEventListener("copy", (event) => {
        if (!chosen || (!document.getSelection().isCollapsed && document.activeElement !== viewport)
            || document.activeElement instanceof HTMLInputElement)
            return;
        event.preventDefault();
        if (!chosen.text && !chosen.tooLong && !chosen.failed) {
            say(`The ${chosenWords()} are still being read: copy again in a moment.`);
            return;
        }
        const result = copiedText();
        if (result.text !== undefined)
            event.clipboardData.setData("text/plain", result.text);
        copied(result);
    });
    copyButton.addEventListener("click", async () => {
        if (!chosen)
            return;
        const thisChoice = chosen;
        await thisChoice.ready;
        if (chosen !== thisChoice)
            return;
        const result = copiedText();
        if (result.text !== undefined) {
            try {
                await navigator.clipboard.writeText(result.text);
            } catch {
                say("The browser did not let the page copy: choose the lines again and press Ctrl+C.");
                return;
            }
        }
        copied(result);
    });

    // Line N first on screen, or as near it as the end allows.
    goTo.addEventListener("keydown", (event) => {
        if (event.key !== "Enter")
            return;
        event.preventDefault();
        const wanted = goTo.value.replace(/[\s,]/g, "");
        if (!/^\d+$/.test(wanted) || Number(wanted) < 1 || Number(wanted) > records) {
            say(`Lines go from 1 to ${records.toLocaleString("en")}.`);
            return;
        }
        say("");
        scrollToRow(Number(wanted) - 1);
    });

    // The row height as the style sets it, in pixels.
    const probe = document.createElement("div");
    probe.className = "row";
    probe.textContent = "0";
    rowsBox.append(probe);
    rowHeight = probe.getBoundingClientRect().height || rowHeight;
    probe.remove();
    // What a page closed during or after a download left behind.
    navigator.storage?.getDirectory().then(async (directory) => {
        for await (const [name, handle] of directory.entries()) {
            if (name.startsWith(SPILL_PREFIX) && handle.kind === "file"
                && Date.now() - (await handle.getFile()).lastModified > SPILL_LEFT_MS)
                removeSpill(name, 1);
        }
    }).catch(() => {});
    document.documentElement.dataset.ready = "true";
}

startPage();
