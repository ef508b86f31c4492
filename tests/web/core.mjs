// The page's module (build-web/page/zevlist.wasm) in node, outside any
// browser: its fast form of reading a record against the rule it follows,
// and its listing against the Linux program's, on every shape a record can
// take. A second, where the browser suite takes minutes.
// ZEVLIST_WEB_PAGE and ZEVLIST_PROGRAM name the page and the program, as for
// test.mjs.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { pageDirectory, root, scratchDirectory } from "./browser.mjs";

const program = process.env.ZEVLIST_PROGRAM || path.join(root, "build-ci/zevlist");
const RECORD_LENGTH = 80;
const NUL = 0;
const LF = 10;
const SPACE = 32;

// The module, with a sink that keeps the listing.
function instantiate() {
    let memory;
    const parts = [];
    const { exports } = new WebAssembly.Instance(new WebAssembly.Module(fs.readFileSync(path.join(pageDirectory, "zevlist.wasm"))), {
        zevlist: {
            write_listing(pointer, size) {
                parts.push(Buffer.from(new Uint8Array(memory.buffer, pointer, size)));
                return 1;
            },
        },
    });
    memory = exports.memory;
    return { exports, memory, listing: () => Buffer.concat(parts) };
}

// The listing of input, fed as the page's worker feeds it, in pieces of
// piece bytes that end anywhere in a record.
function listingOf(input, piece) {
    const { exports, memory, listing } = instantiate();
    exports.start();
    for (let fed = 0; fed < input.length;) {
        const count = Math.min(piece, exports.room_size(), input.length - fed);
        new Uint8Array(memory.buffer, exports.room(), count).set(input.subarray(fed, fed + count));
        fed += count;
        assert.equal(exports.feed(count), 1);
    }
    assert.equal(exports.end(), 1);
    return listing();
}

// What measure() answers for record, from the rule: a NUL code leaves the
// text up to its own NUL, spaces and all; otherwise code and text are one
// string, up to its first NUL or byte 79, trimmed of its trailing spaces.
// The length of the text, plus 256 where the part listed holds a LF.
function expectedMeasure(record) {
    let start = record[0] === NUL ? 1 : 0;
    let end = start;
    while (end < RECORD_LENGTH - 1 && record[end] !== NUL)
        ++end;
    if (start === 0) {
        while (end > 0 && record[end - 1] === SPACE)
            --end;
        start = Math.min(1, end);
    }
    return end - start + (record.subarray(0, end).includes(LF) ? 256 : 0);
}

// Every code the rule tells apart, before letters that run out into spaces
// from each place, with a NUL or a LF at each place (byte 79 included,
// which no form may look at) or none; then records of random bytes of the
// kinds that matter.
function recordShapes() {
    const shapes = [];
    for (const code of [0x41, SPACE, NUL, LF]) {
        for (let spacesFrom = 1; spacesFrom <= RECORD_LENGTH; ++spacesFrom) {
            for (const mark of [null, NUL, LF]) {
                for (let at = mark === null ? RECORD_LENGTH - 1 : 1; at < RECORD_LENGTH; ++at) {
                    const record = new Uint8Array(RECORD_LENGTH).fill(SPACE);
                    for (let i = 1; i < spacesFrom; ++i)
                        record[i] = 0x61 + (i % 26);
                    record[0] = code;
                    if (mark !== null)
                        record[at] = mark;
                    shapes.push(record);
                }
            }
        }
    }
    let seed = 79;
    const random = (below) => {
        seed = (seed ^ (seed << 13)) >>> 0;
        seed = (seed ^ (seed >>> 17)) >>> 0;
        seed = (seed ^ (seed << 5)) >>> 0;
        return seed % below;
    };
    for (let round = 0; round < 20000; ++round) {
        const record = new Uint8Array(RECORD_LENGTH);
        const spacesFrom = random(RECORD_LENGTH + 1);
        for (let i = 0; i < RECORD_LENGTH; ++i)
            record[i] = i >= spacesFrom || random(3) === 0 ? SPACE : [0x61, 0x62, 9, 13][random(4)];
        for (let marks = random(4); marks > 0; --marks)
            record[random(RECORD_LENGTH)] = random(2) ? NUL : LF;
        shapes.push(record);
    }
    return shapes;
}

const show = (record) => JSON.stringify(Buffer.from(record).toString("latin1"));

test("the module measures every shape of record as the rule does", () => {
    const { exports, memory } = instantiate();
    const place = new Uint8Array(memory.buffer, exports.record(), RECORD_LENGTH);
    let differing = 0;
    for (const record of recordShapes()) {
        place.set(record);
        const measured = exports.measure();
        const expected = expectedMeasure(record);
        if (measured !== expected && ++differing <= 3)
            console.log(`${show(record)}: measured ${measured}, the rule gives ${expected}`);
    }
    assert.equal(differing, 0, `${differing} records measured wrong`);
});

test("the module lists every shape of record as the Linux program does", () => {
    const shapes = recordShapes();
    const input = new Uint8Array((shapes.length + 1) * RECORD_LENGTH).fill(SPACE);
    shapes.forEach((record, index) => input.set(record, (index + 1) * RECORD_LENGTH));
    const scratch = scratchDirectory("web-core");
    try {
        fs.writeFileSync(path.join(scratch, "shapes.zev"), input);
        const run = spawnSync(program, ["shapes.zev"], { cwd: scratch, encoding: "latin1", timeout: 30000 });
        assert.equal(run.status, 0, `${program}: ${run.error?.message || run.stderr}`);
        const expected = fs.readFileSync(path.join(scratch, "zevtext.lst"));
        for (const piece of [1 << 20, 4093]) {
            const listed = listingOf(input, piece);
            // Line by line, so that a difference names its record: no text
        // holds a digit, so a line ends at the CR LF before a number.
        const lines = (listing) => listing.toString("latin1").split(/\r\n(?= *\d+ |$)/);
            const got = lines(listed);
            const want = lines(expected);
            for (let line = 0; line < Math.max(got.length, want.length); ++line) {
                if (got[line] !== want[line])
                    assert.fail(`pieces of ${piece}: line ${line + 1}, of the record ${show(shapes[line] ?? [])}:\n`
                        + `  module: ${JSON.stringify(got[line])}\n  Linux:  ${JSON.stringify(want[line])}`);
            }
            assert.ok(listed.equals(expected));
        }
    } finally {
        fs.rmSync(scratch, { recursive: true, force: true });
    }
});
