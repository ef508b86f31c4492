// The page in real browsers, Chromium and Firefox: the listings it saves
// are the Linux program's, byte for byte; it shows every byte, answers the
// keyboard, makes no request and holds its memory on a 1 GiB input.
// ZEVLIST_WEB_PAGE names the page's directory (build-web/page),
// ZEVLIST_PROGRAM the Linux program that gives the reference listings,
// ZEVLIST_WEB_INPUTS the generator of the inputs (both build-ci's), and
// ZEVLIST_WEB_BROWSERS the browsers to run in ("chromium firefox").

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
    fileUrl, launch, openPage, pageDirectory, root, sampleMemory, saveListing, scratchDirectory, serve, STEP_MS, within,
} from "./browser.mjs";

const program = process.env.ZEVLIST_PROGRAM || path.join(root, "build-ci/zevlist");
const makeInputs = process.env.ZEVLIST_WEB_INPUTS || path.join(root, "build-ci/tests/zevlist_web_inputs");
const RANDOM_FILES = 200;
const MiB = 1024 * 1024;
// The 1 GiB run's bounds, for each browser: the tab (the page and its
// worker, one process) stays within the tab's bound whatever the input's
// size; the browser's main process may keep the listing (Chromium its Blob
// parts) until it is saved, so it grows by the listing's size, and by the
// overhead beyond it at most. Firefox's main process starts larger; its tab
// held the listing (511-546 MiB) until the listing went to the private
// file system (222-230 MiB).
const BOUNDS = {
    chromium: { tab: 512 * MiB, browserOverhead: 320 * MiB },
    firefox: { tab: 384 * MiB, browserOverhead: 400 * MiB },
};
const PAGE_HEAP_BOUND = 32 * MiB;
// The most a case may take, beyond which it fails as timed out and the
// next one runs.
const CASE_MS = 120000;
const HUGE_SAVE_MS = 300000;
const HUGE_CASE_MS = HUGE_SAVE_MS + 2 * CASE_MS;
const kinds = (process.env.ZEVLIST_WEB_BROWSERS || "chromium firefox").split(/\s+/).filter(Boolean);

// A signal (timeout's, say) ends the run at once, and the browsers with it.
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"])
    process.on(signal, () => process.exit(128 + os.constants.signals[signal]));

let scratch;
let inputs;
let server;
let served;

// What the Linux program writes for input.
function linuxListing(input) {
    const directory = fs.mkdtempSync(path.join(scratch, "run-"));
    const result = spawnSync(program, [input], { cwd: directory, encoding: "latin1", timeout: STEP_MS });
    assert.equal(result.status, 0, `${program} ${input}: ${result.error?.message || result.stderr}`);
    const listing = fs.readFileSync(path.join(directory, "zevtext.lst"));
    fs.rmSync(directory, { recursive: true });
    return listing;
}

// Where two listings first differ, with the lines there, or null.
function firstDifference(actual, expected) {
    const length = Math.min(actual.length, expected.length);
    let at = 0;
    while (at < length && actual[at] === expected[at])
        ++at;
    if (at === length && actual.length === expected.length)
        return null;
    const lineStart = Math.max(0, expected.lastIndexOf(10, at - 1) + 1);
    const line = (bytes) => JSON.stringify(bytes.subarray(lineStart, Math.min(bytes.length, at + 40)).toString("latin1"));
    return `first difference at byte ${at} (page ${actual.length} bytes, Linux ${expected.length}):\n`
        + `  page:  ${line(actual)}\n  Linux: ${line(expected)}`;
}

function assertSameListing(actual, expected, what) {
    const difference = firstDifference(actual, expected);
    if (difference)
        assert.fail(`${what}: ${difference}`);
}

before(async () => {
    scratch = scratchDirectory("web");
    inputs = path.join(scratch, "inputs");
    fs.mkdirSync(inputs);
    const made = spawnSync(makeInputs, [inputs, String(RANDOM_FILES)], { encoding: "utf8", timeout: STEP_MS });
    assert.equal(made.status, 0, made.error?.message || made.stderr);
    ({ server, url: served } = await serve(pageDirectory));
});

after(() => {
    server?.close();
    server?.closeAllConnections();
    if (scratch)
        fs.rmSync(scratch, { recursive: true, force: true });
    // The results are all told by now: whatever might still be open (a
    // browser's connection that never closed) does not keep the run going.
    setTimeout(() => process.exit(process.exitCode), 10000).unref();
});

for (const kind of kinds) describe(kind, () => {
    let browser;
    let downloads;
    let close;
    before(async () => {
        ({ browser, downloads, close } = await launch(scratch, kind));
    });
    after(async () => {
        await close?.();
    });

    async function withPage(base, body, setup, argument) {
        const opened = await openPage(browser, base, setup, argument);
        try {
            await body(opened.page);
        } finally {
            await within(opened.page.close(), STEP_MS, "the page closing");
        }
        assert.deepEqual(opened.errors, [], "the page's script failed");
        assert.deepEqual(opened.blocked, [], "the page asked for these");
        assert.deepEqual(downloads.unexpected, [], "downloads that no save asked for");
    }

    test("the sample lists as examples/sample.lst, from file:// and from a server", { timeout: CASE_MS }, async () => {
        const expected = fs.readFileSync(path.join(root, "examples/sample.lst"));
        for (const base of [fileUrl(pageDirectory), served]) {
            await withPage(base, async (page) => {
                const saved = await saveListing(page, downloads, path.join(root, "examples/sample.zev"));
                assert.ok(saved.bytes, saved.error);
                assertSameListing(saved.bytes, expected, base);
                // The page cannot see a download end, and does not say it was saved.
                assert.equal(await page.$eval("#status", (status) => status.textContent),
                    "ZEVTEXT.LST (247 bytes) handed to the browser to download.");
            });
        }
    });

    // Served, a download's listing goes into a file of the origin's private
    // file system, named by the time: one of that name left there, longer
    // than the listing, must not add its end to it.
    test("a longer file left in the private file system under the listing's name adds nothing to it", { timeout: CASE_MS }, async () => {
        const expected = fs.readFileSync(path.join(root, "examples/sample.lst"));
        await withPage(served, async (page) => {
            await page.evaluate(async () => {
                const now = Date.now();
                Date.now = () => now;
                const directory = await navigator.storage.getDirectory();
                const writable = await (await directory.getFileHandle(`zevlist-listing-${now}.lst`, { create: true })).createWritable();
                await writable.write(new Uint8Array(4096).fill(0x58));
                await writable.close();
            });
            const saved = await saveListing(page, downloads, path.join(root, "examples/sample.zev"));
            assert.ok(saved.bytes, saved.error);
            assertSameListing(saved.bytes, expected, "over a longer file");
        });
    });

    // A cancelled save's worker holds its file a moment after it is ended:
    // a save begun at once must still take that file away.
    test("a save cancelled and begun again at once leaves no file of its own in the private file system", { timeout: CASE_MS }, async () => {
        const input = path.join(scratch, "cancelled-spill.zev");
        fs.writeFileSync(input, Buffer.alloc(80 * 1000000, "A"));
        await withPage(served, async (page) => {
            // Other cases' pages of this origin leave their last listing.
            const listings = () => page.evaluate(async () => {
                const names = [];
                for await (const name of (await navigator.storage.getDirectory()).keys())
                    names.push(name);
                return names.filter((name) => name.startsWith("zevlist-listing-"));
            });
            const before = await listings();
            await page.$("#input").then((chooser) => chooser.uploadFile(input));
            await page.waitForFunction(() => document.getElementById("summary").textContent.startsWith("cancelled-spill"));
            await downloads.ready();
            const downloaded = downloads.nextDownload(STEP_MS);
            // Watched from the page: Firefox lists it faster than the
            // driver's polling sees its progress.
            const cancelled = await page.evaluate(() => new Promise((resolve) => {
                document.getElementById("save").click();
                const watch = setInterval(() => {
                    const done = document.getElementById("status").textContent.endsWith("download.");
                    if (done || document.getElementById("progress").value > 0) {
                        clearInterval(watch);
                        if (!done) {
                            document.getElementById("cancel").click();
                            document.getElementById("save").click();
                        }
                        resolve(!done);
                    }
                }, 1);
            }));
            assert.ok(cancelled, "the save ended before it could be cancelled");
            await page.waitForFunction(() => document.getElementById("status").textContent.endsWith("download."));
            fs.unlinkSync((await downloaded).file);
            // The last save's listing stays until the next save.
            let made = [];
            for (const ends = Date.now() + 5000; Date.now() < ends; await new Promise((resolve) => setTimeout(resolve, 200))) {
                made = (await listings()).filter((name) => !before.includes(name));
                if (made.length === 1)
                    break;
            }
            assert.equal(made.length, 1, `listings left: ${JSON.stringify(made)}`);
        });
    });

    // Chromium drops a page's download when ten came in the second before
    // it: the suite keeps its saves apart (downloads.ready), and a dropped
    // one fails here at once.
    test("saves in quick succession each give their download", { timeout: CASE_MS }, async () => {
        const expected = fs.readFileSync(path.join(root, "examples/sample.lst"));
        await withPage(fileUrl(pageDirectory), async (page) => {
            await (await page.$("#input")).uploadFile(path.join(root, "examples/sample.zev"));
            await page.waitForSelector("#rows .row");
            for (let save = 1; save <= 25; ++save) {
                await downloads.ready();
                const downloaded = downloads.nextDownload();
                await page.click("#save");
                const ended = await downloaded;
                assert.equal(ended.state, "completed", `save ${save}`);
                assertSameListing(fs.readFileSync(ended.file), expected, `save ${save}`);
                fs.unlinkSync(ended.file);
            }
        });
    });

    test("edge cases and random files list as the Linux program lists them", { timeout: 3 * CASE_MS }, async () => {
        const names = ["empty.zev", "header.zev", "fragment.zev", "header-fragment.zev", "lf-nul.zev"];
        for (let number = 0; number < RANDOM_FILES; ++number)
            names.push(`R${number}.zev`);
        await withPage(fileUrl(pageDirectory), async (page) => {
            let differing = 0;
            for (const name of names) {
                const input = path.join(inputs, name);
                const saved = await saveListing(page, downloads, input);
                assert.ok(saved.bytes, `${name}: ${saved.error}`);
                const difference = firstDifference(saved.bytes, linuxListing(input));
                if (difference && ++differing <= 3)
                    console.log(`${name} (${fs.statSync(input).size} bytes): ${difference}`);
            }
            assert.equal(differing, 0, `${differing} of ${names.length} listings differ`);
        });
        // Nothing to list is an empty listing, as the command writes it.
        for (const name of names.slice(0, 4))
            assert.equal(linuxListing(path.join(inputs, name)).length, 0, name);
    });

    test("the rows show every byte, only those on screen are built, and the keyboard moves", { timeout: CASE_MS }, async () => {
        await withPage(fileUrl(pageDirectory), async (page) => {
            await (await page.$("#input")).uploadFile(path.join(inputs, "lf-nul.zev"));
            await page.waitForSelector("#rows .row");
            const rows = () => page.$$eval("#rows .row", (found) => found.map((row) => ({
                index: Number(row.getAttribute("aria-rowindex")),
                cells: [...row.children].map((cell) => cell.textContent),
            })));
            // The first records hold a LF at byte 0 (the code), 1, 2, ...
            const shown = await rows();
            assert.deepEqual(shown[0].cells.slice(0, 2), ["1", "LF"]);
            assert.match(shown[1].cells[2], /^LFcdefg/);
            assert.match(shown[2].cells[2], /^bLFdefg/);
            const records = 4 * 80 + 2;
            assert.equal(await page.$eval("#table", (table) => table.getAttribute("aria-rowcount")), String(records + 1));
            const viewportRows = await page.$eval("#viewport", (viewport) => Math.ceil(viewport.clientHeight / 24) + 2);
            assert.ok(shown.length <= viewportRows && shown.length < records, `${shown.length} rows built`);

            // By keyboard: to the list, then to its end and back a page.
            await page.focus("#viewport");
            await page.keyboard.press("End");
            await page.waitForFunction((last) => [...document.querySelectorAll("#rows .row")]
                .some((row) => row.getAttribute("aria-rowindex") === String(last)), {}, records + 1);
            const last = (await rows()).at(-1);
            assert.deepEqual(last.cells.slice(0, 2), [String(records), "LF"]);
            // A NUL ends the text, as the listing ends it there.
            assert.equal(last.cells[2], "text");
            const beforeLast = (await rows()).at(-2);
            // After a NUL code the text is listed as it stands, spaces and all.
            assert.deepEqual(beforeLast.cells, [String(records - 1), "NUL", "textLFmore" + " ".repeat(69)]);
            await page.keyboard.press("PageUp");
            await page.waitForFunction((last) => ![...document.querySelectorAll("#rows .row")]
                .some((row) => row.getAttribute("aria-rowindex") === String(last)), {}, records + 1);
        });
    });

    test("Find counts the lines that hold the text in the whole listing, politely", { timeout: CASE_MS }, async () => {
        // 3,000 lines, every 7th holding the text, and one where a NUL ends
        // the text before it.
        const lines = 3000;
        const records = [Buffer.alloc(80, 0x20)];
        for (let line = 1; line <= lines; ++line) {
            const record = Buffer.alloc(80, 0x20);
            record.write(line % 7 === 0 ? `Xline ${line}, a needle` : line === 1 ? "Xnone\0needle" : `Xline ${line}`, "latin1");
            records.push(record);
        }
        const input = path.join(scratch, "needles.zev");
        fs.writeFileSync(input, Buffer.concat(records));
        await withPage(fileUrl(pageDirectory), async (page) => {
            await (await page.$("#input")).uploadFile(input);
            await page.waitForSelector("#rows .row");
            assert.equal(await page.$eval("#find-count", (region) => region.getAttribute("aria-live")), "polite");
            const counted = async (wanted) => page.waitForFunction((text) => document.getElementById("find-count").textContent === text,
                { timeout: 20000 }, wanted).catch(async () => assert.fail(`the count said `
                    + `${JSON.stringify(await page.$eval("#find-count", (region) => region.textContent))}, not ${wanted}`));
            await page.type("#find", "needle");
            await page.keyboard.press("Enter");
            await counted(`${Math.floor(lines / 7)} of 3,000 lines hold “needle”.`);
            // Another text is counted anew.
            await page.type("#find", " 2996,");
            await page.click("#find-previous");
            await counted("0 of 3,000 lines hold “needle 2996,”.");
            await page.$eval("#find", (field) => {
                field.value = "line 2996,";
            });
            await page.click("#find-next");
            await counted("1 of 3,000 lines holds “line 2996,”.");
        });
    });

    test("the chosen lines copy as the listing has them, from the file, within a bound", { timeout: CASE_MS }, async () => {
        // LFs and NULs in codes and texts, 322 lines.
        const input = path.join(inputs, "lf-nul.zev");
        const listing = linuxListing(input).toString("latin1");
        const lineAt = (line) => (line === 1 ? 0 : listing.indexOf(`\r\n${String(line).padStart(3)} `) + 2);
        const linesOf = (low, high) => listing.slice(lineAt(low), high === 322 ? listing.length : lineAt(high + 1));
        await withPage(served, async (page) => {
            if (kind === "chromium") {
                await browser.defaultBrowserContext().overridePermissions(served.replace(/\/$/, ""),
                    ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
            }
            await (await page.$("#input")).uploadFile(input);
            await page.waitForSelector("#rows .row");
            // What the page puts in a copy event, as Ctrl+C makes one.
            const copyEvent = () => page.evaluate(() => {
                const event = new ClipboardEvent("copy", { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
                document.getElementById("viewport").dispatchEvent(event);
                return { text: event.clipboardData.getData("text/plain"), taken: event.defaultPrevented };
            });
            const status = () => page.$eval("#status", (line) => line.textContent);
            const copies = async (low, high) => {
                const words = low === high ? `line ${low}` : `lines ${low} to ${high}`;
                await page.waitForFunction(() => !document.getElementById("status").textContent.includes("still being read"));
                for (let tries = 0; ; ++tries) {
                    const copied = await copyEvent();
                    if (!(await status()).includes("still being read")) {
                        assert.equal(copied.taken, true, words);
                        assert.equal(copied.text, linesOf(low, high), words);
                        assert.match(await status(), new RegExp(`^Copied ${words}: `));
                        return;
                    }
                    assert.ok(tries < 100, `${words} were never read`);
                    await new Promise((resolve) => setTimeout(resolve, 50));
                }
            };
            const row = (line) => `#rows .row[data-line="${line}"]`;
            // A click, then Shift and a click.
            await page.click(row(2));
            await copies(2, 2);
            await page.keyboard.down("Shift");
            await page.click(row(5));
            await page.keyboard.up("Shift");
            // The rows show the choice once they are read again.
            await page.waitForFunction(() => document.querySelectorAll("#rows .row.chosen").length === 4, { timeout: 5000 })
                .catch(async () => assert.fail(`${await page.$$eval("#rows .row.chosen", (rows) => rows.length)} rows shown chosen, not 4`));
            await copies(2, 5);
            // Shift+Up and Shift+Down from there, past the lines on screen;
            // and lines far apart, the first to the last.
            await page.keyboard.down("Shift");
            for (let press = 0; press < 4; ++press)
                await page.keyboard.press("ArrowUp");
            await page.keyboard.up("Shift");
            await copies(1, 2);
            await page.keyboard.press("End");
            await page.waitForSelector(row(322));
            await page.keyboard.down("Shift");
            await page.click(row(322));
            await page.keyboard.press("ArrowUp");
            await page.keyboard.up("Shift");
            await copies(2, 321);
            // Copy, through the clipboard itself, where the browser lets the
            // page read it.
            if (kind === "chromium") {
                await page.click("#copy");
                await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Copied"));
                assert.equal(await page.evaluate(() => navigator.clipboard.readText()), linesOf(2, 321));
            }
            // Text typed in a field copies as text.
            await page.focus("#find");
            assert.equal((await copyEvent()).taken, false);
        });
        if (kind !== "chromium")
            console.log("# skipped in Firefox: Copy's clipboard, which no page may read there without a person's gesture");
    });

    // No font that Debian installs by default holds the Unicode control
    // pictures: each control byte shows as a name of its own in ASCII.
    test("each control byte shows as a name of its own that any font can show", { timeout: CASE_MS }, async () => {
        const controls = [...Array(0x20).keys()].slice(1).concat([0x7f]);
        const record = Buffer.alloc(80, "x");
        record[0] = "A".charCodeAt(0);
        Buffer.from(controls).copy(record, 1);
        const nulCode = Buffer.alloc(80, "y");
        nulCode[0] = 0;
        const input = path.join(scratch, "controls.zev");
        fs.writeFileSync(input, Buffer.concat([Buffer.alloc(80, " "), record, nulCode]));
        await withPage(fileUrl(pageDirectory), async (page) => {
            await (await page.$("#input")).uploadFile(input);
            await page.waitForSelector("#rows .row");
            const names = await page.$$eval("#rows .row", (rows) => rows.map((row) => [...row.querySelectorAll(".byte")]
                .map((byte) => byte.textContent)));
            const shown = [...names[1], ...names[0]];
            assert.equal(shown.length, controls.length + 1, shown.join(" "));
            assert.equal(new Set(shown).size, shown.length, `the same name twice: ${shown.join(" ")}`);
            for (const name of shown)
                assert.match(name, /^[A-Z0-9]{2,3}$/, `${JSON.stringify(name)} among ${shown.join(" ")}`);
            assert.equal(names[1][0], "NUL");
        });
    });

    test("focus stays on the controls through a save, and an empty listing is no tab stop", { timeout: CASE_MS }, async () => {
        await withPage(fileUrl(pageDirectory), async (page) => {
            const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
            assert.equal(await page.$eval("#viewport", (viewport) => viewport.tabIndex), -1);
            await (await page.$("#input")).uploadFile(path.join(root, "examples/sample.zev"));
            await page.waitForSelector("#rows .row");
            assert.equal(await page.$eval("#viewport", (viewport) => viewport.tabIndex), 0);
            await downloads.ready();
            const downloaded = downloads.nextDownload();
            await page.focus("#save");
            await page.keyboard.press("Enter");
            const ended = await downloaded;
            fs.unlinkSync(ended.file);
            await page.waitForFunction(() => document.getElementById("status").textContent.endsWith("to download."));
            assert.equal(await focused(), "save");
        });
    });

    // The names come from the browser's accessibility tree, which puppeteer
    // reads only over Chromium's own protocol.
    test("a screen reader gets the controls, the table and each line's text as one cell", {
        timeout: CASE_MS, skip: kind !== "chromium" && `${kind} gives no accessibility tree over WebDriver BiDi`,
    }, async () => {
        await withPage(fileUrl(pageDirectory), async (page) => {
            await (await page.$("#input")).uploadFile(path.join(inputs, "lf-nul.zev"));
            await page.waitForSelector("#rows .row");
            const tree = await page.accessibility.snapshot({ interestingOnly: false });
            const named = [];
            const walk = (node) => {
                named.push(`${node.role}: ${node.name}`);
                (node.children || []).forEach(walk);
            };
            walk(tree);
            for (const wanted of ["button: Save as ZEVTEXT.LST", "table: Listing", "columnheader: Text"])
                assert.ok(named.includes(wanted), `${wanted} in ${named.join("; ")}`);
            assert.ok(named.some((line) => /^button: Choose a ZEV text file/.test(line)), named.join("; "));
            // Each line's text is one cell, not a cell for each character.
            const second = "cell: LF" + "cdefghijklmnopqrstuvwxyzab".repeat(3).slice(0, 77);
            assert.ok(named.includes(second), `${second} in ${named.join("; ")}`);
        });
    });

    test("the Content-Security-Policy allows no request, and the page makes none", { timeout: CASE_MS }, async () => {
        const html = fs.readFileSync(path.join(pageDirectory, "index.html"), "utf8");
        const policy = html.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
        const directives = Object.fromEntries(policy.split(";").map((part) => part.trim().split(/\s+/))
            .map(([name, ...values]) => [name, values]));
        assert.deepEqual(directives["default-src"], ["'none'"]);
        assert.deepEqual(directives["connect-src"], ["'none'"]);
        assert.deepEqual(directives["script-src"], ["'self'", "'wasm-unsafe-eval'"]);
        assert.doesNotMatch(policy, /https?:|\*|'unsafe-inline'|'unsafe-eval'|data:/);
        assert.doesNotMatch(html + fs.readFileSync(path.join(pageDirectory, "zevlist.js"), "utf8"), /https?:\/\//);
        // The browser enforces it: a request from the page and from a worker is
        // refused before it is made.
        await withPage(served, async (page) => {
            const refused = await within(page.evaluate(async (base) => {
                const tries = [];
                try {
                    await fetch(base + "index.html");
                    tries.push("fetch went through");
                } catch {
                    tries.push("fetch refused");
                }
                const image = new Image();
                const loaded = new Promise((resolve) => {
                    image.onload = () => resolve("image loaded");
                    image.onerror = () => resolve("image refused");
                });
                image.src = base + "nothing.png";
                tries.push(await loaded);
                return tries;
            }, served), STEP_MS, "the page's requests");
            assert.deepEqual(refused, ["fetch refused", "image refused"]);
        });
    });

    // A minute after the download is handed over, the page lets go of its
    // Blob (the suite's clock makes the minute short): Chromium had kept
    // its files in the profile until the next save.
    test("a download's Blob is let go a minute after it is handed to the browser", { timeout: CASE_MS }, async () => {
        await withPage(fileUrl(pageDirectory), async (page) => {
            const saved = await saveListing(page, downloads, path.join(root, "examples/sample.zev"));
            assert.ok(saved.bytes, saved.error);
            await page.waitForFunction(() => window.revoked.includes(window.created.at(-1)), { timeout: STEP_MS })
                .catch(() => assert.fail("the download's Blob URL was never revoked"));
        }, () => {
            delete window.showSaveFilePicker;
            window.created = [];
            window.revoked = [];
            const { createObjectURL, revokeObjectURL } = URL;
            URL.createObjectURL = (object) => {
                const url = createObjectURL(object);
                if (object.size > 0 && !object.type.includes("javascript"))
                    window.created.push(url);
                return url;
            };
            URL.revokeObjectURL = (url) => {
                window.revoked.push(url);
                revokeObjectURL(url);
            };
            const later = window.setTimeout;
            window.setTimeout = (callback, ms, ...rest) => later(callback, ms === 60000 ? 100 : ms, ...rest);
        });
    });

    // As a browser without WebAssembly SIMD refuses the module.
    test("a browser that refuses the module is told so, and no file can be chosen", { timeout: CASE_MS }, async () => {
        await withPage(fileUrl(pageDirectory), async (page) => {
            assert.deepEqual(await page.evaluate(() => [document.getElementById("error").textContent, document.getElementById("input").disabled]),
                ["This browser cannot run the page: it lacks WebAssembly SIMD. Use a current browser.", true]);
        }, () => {
            WebAssembly.validate = () => false;
        });
    });

    test("a folder is refused as the command refuses it, and the same file chosen again lists", {
        timeout: CASE_MS, skip: kind !== "chromium" && `${kind} takes no folder into a file input over WebDriver BiDi`,
    }, async () => {
        await withPage(fileUrl(pageDirectory), async (page) => {
            const shown = () => page.evaluate(() => ({
                summary: document.getElementById("summary").textContent,
                error: document.getElementById("error").textContent,
                rows: document.querySelectorAll("#rows .row").length,
                saveDisabled: document.getElementById("save").disabled,
            }));
            const sample = path.join(root, "examples/sample.zev");
            const choose = async (chosen) => {
                await page.evaluate(() => document.getElementById("input").click());
                await (await page.$("#input")).uploadFile(chosen);
            };
            await choose(sample);
            await page.waitForSelector("#rows .row");
            await choose(inputs);
            await page.waitForFunction(() => document.getElementById("error").textContent !== "");
            assert.deepEqual(await shown(), { summary: "No file chosen.", error: "unable to open specified file", rows: 0, saveDisabled: true });
            await choose(sample);
            await page.waitForSelector("#rows .row");
            assert.deepEqual(await shown(), { summary: "sample.zev: 737 bytes, 8 lines.", error: "", rows: 8, saveDisabled: false });
        });
    });

    // Chromium refuses to read a File whose modification time moved since
    // it was chosen; Firefox reads it as it is now, up to the size it had.
    test("a file changed after it was chosen: unable to read specified file, and Cancel as it closes", {
        timeout: CASE_MS, skip: kind !== "chromium" && `${kind} reads a file changed after it was chosen without an error`,
    }, async () => {
        const input = path.join(scratch, "changing.zev");
        const chooseThenChange = async (page) => {
            fs.copyFileSync(path.join(root, "examples/sample.zev"), input);
            await (await page.$("#input")).uploadFile(input);
            await page.waitForSelector("#rows .row");
            fs.appendFileSync(input, "A".repeat(80));
            const time = new Date(Date.now() + 10000);
            fs.utimesSync(input, time, time);
        };
        await withPage(fileUrl(pageDirectory), async (page) => {
            await chooseThenChange(page);
            await page.click("#save");
            await page.waitForFunction(() => document.getElementById("error").textContent !== "");
            assert.equal(await page.$eval("#error", (element) => element.textContent), "unable to read specified file");
        });
        // Into a chosen file, the lines before the failure stay: Cancel as
        // it closes cannot stop that, nor call the listing whole.
        const slowClose = () => {
            window.closes = 0;
            window.showSaveFilePicker = async () => ({
                createWritable: async () => ({
                    write: async () => {},
                    close: () => new Promise((resolve) => {
                        ++window.closes;
                        setTimeout(resolve, 500);
                    }),
                    abort: async () => {},
                }),
            });
        };
        await withPage(served, async (page) => {
            await chooseThenChange(page);
            await page.click("#save");
            await page.waitForFunction(() => window.closes === 1, { polling: 10 });
            await page.keyboard.press("Escape");
            assert.equal(await page.$eval("#status", (status) => status.textContent),
                "Too late to cancel: ZEVTEXT.LST is being closed with the lines listed before the failure.");
            await page.waitForFunction(() => document.getElementById("error").textContent !== "");
            assert.equal(await page.$eval("#error", (element) => element.textContent), "unable to read specified file");
        }, slowClose);
    });

    test("saved through the File System Access API: the same bytes, and a failed write says so", { timeout: CASE_MS }, async () => {
        const expected = fs.readFileSync(path.join(root, "examples/sample.lst"));
        // The picker hands out a file of the origin's private file system, which
        // a headless browser writes without asking anyone.
        const privatePicker = () => {
            window.showSaveFilePicker = async (options) => {
                const directory = await navigator.storage.getDirectory();
                return directory.getFileHandle(options.suggestedName, { create: true });
            };
        };
        await withPage(served, async (page) => {
            await (await page.$("#input")).uploadFile(path.join(root, "examples/sample.zev"));
            await page.waitForSelector("#rows .row");
            await page.click("#save");
            await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Saved"));
            assert.equal(await page.$eval("#status", (status) => status.textContent), "Saved ZEVTEXT.LST: 247 bytes.");
            const saved = await within(page.evaluate(async () => {
                const file = await (await (await navigator.storage.getDirectory()).getFileHandle("ZEVTEXT.LST")).getFile();
                return [...new Uint8Array(await file.arrayBuffer())];
            }), STEP_MS, "reading the saved file");
            assertSameListing(Buffer.from(saved), expected, "written through the API");
        }, privatePicker);
        // A slow disk that fills at the first part of the listing, or after
        // the first of two was written.
        const twoParts = path.join(scratch, "two-parts.zev");
        fs.writeFileSync(twoParts, Buffer.alloc(80 * 30001, "A"));
        const fullDisk = (failing) => {
            window.showSaveFilePicker = async () => ({
                createWritable: async () => {
                    let writes = 0;
                    return {
                        write: () => new Promise((resolve, reject) => {
                            const full = ++writes >= failing;
                            setTimeout(() => (full ? reject(new DOMException("The disk is full", "QuotaExceededError")) : resolve()), 50);
                        }),
                        close: async () => {},
                        abort: async () => {},
                    };
                },
            });
        };
        for (const failing of [1, 2]) {
            await withPage(served, async (page) => {
                await (await page.$("#input")).uploadFile(twoParts);
                await page.waitForSelector("#rows .row");
                await page.click("#save");
                await page.waitForFunction(() => document.getElementById("error").textContent !== ""
                    || document.getElementById("status").textContent.startsWith("Saved"));
                const [status, error] = await page.$$eval("#status, #error", (lines) => lines.map((line) => line.textContent));
                assert.deepEqual([status, error], ["", "unable to write ZEVTEXT.LST"], `a failure at write ${failing}`);
            }, fullDisk, failing);
        }
    });

    // Save clicked twice while the dialog is open is one save; a save
    // cancelled while its file closes ends there, and the save after it
    // runs to its own end.
    // Its close commits the file: Cancel then stops nothing, and says so.
    test("one save at a time: a second click, and Cancel while the file closes, touch no other save", { timeout: CASE_MS }, async () => {
        const dialogs = () => {
            window.saveLog = [];
            let saves = 0;
            window.showSaveFilePicker = async () => {
                const save = ++saves;
                window.saveLog.push(`dialog ${save}`);
                await new Promise((resolve) => setTimeout(resolve, 100));
                return {
                    createWritable: async () => ({
                        write: async () => {},
                        close: () => new Promise((resolve) => {
                            window.saveLog.push(`close ${save}`);
                            setTimeout(() => {
                                window.saveLog.push(`close ${save} done`);
                                resolve();
                            }, save === 1 ? 1000 : 0);
                        }),
                        abort: async () => window.saveLog.push(`abort ${save}`),
                    }),
                };
            };
        };
        await withPage(served, async (page) => {
            await (await page.$("#input")).uploadFile(path.join(root, "examples/sample.zev"));
            await page.waitForSelector("#rows .row");
            await page.evaluate(() => {
                document.getElementById("save").click();
                document.getElementById("save").click();
            });
            await page.waitForFunction(() => window.saveLog.includes("close 1"), { polling: 10 });
            await page.keyboard.press("Escape");
            const told = await page.$eval("#status", (status) => status.textContent);
            await page.click("#save");
            await page.waitForFunction((before) => window.saveLog.includes("close 1 done")
                && document.getElementById("status").textContent !== before, {}, told);
            const [log, status] = await page.evaluate(() => [window.saveLog, document.getElementById("status").textContent]);
            assert.equal(told, "Too late to cancel: the listing is whole, and ZEVTEXT.LST is being closed.");
            assert.deepEqual(log, ["dialog 1", "close 1", "close 1 done"]);
            assert.equal(status, "Saved ZEVTEXT.LST: 247 bytes.");
            // And the next save is a save of its own.
            await page.click("#save");
            await page.waitForFunction(() => window.saveLog.includes("close 2 done"));
            assert.equal(await page.$eval("#status", (status) => status.textContent), "Saved ZEVTEXT.LST: 247 bytes.");
        }, dialogs);
    });

    // A slow disk: the listing waits for it, and the progress shown counts
    // the listing written, not the input read.
    test("a slow writer holds the listing back, and progress counts what is written", { timeout: CASE_MS }, async () => {
        const input = path.join(scratch, "slow-disk.zev");
        fs.writeFileSync(input, Buffer.alloc(80 * 400000, "A"));
        const slowDisk = () => {
            window.slowWrites = [];
            window.showSaveFilePicker = async () => ({
                createWritable: async () => {
                    let written = 0;
                    return {
                        write: (part) => new Promise((resolve) => {
                            window.slowWrites.push({ shown: document.getElementById("progress").value, written });
                            setTimeout(() => {
                                written += part.byteLength ?? part.size;
                                resolve();
                            }, 40);
                        }),
                        close: async () => {
                            window.slowTotal = written;
                        },
                        abort: async () => {},
                    };
                },
            });
        };
        await withPage(served, async (page) => {
            await (await page.$("#input")).uploadFile(input);
            await page.waitForSelector("#rows .row");
            await page.click("#save");
            await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Saved")
                || document.getElementById("error").textContent !== "", { timeout: STEP_MS });
            const { writes, total, status } = await page.evaluate(() => ({
                writes: window.slowWrites, total: window.slowTotal, status: document.getElementById("status").textContent,
            }));
            assert.equal(status, `Saved ZEVTEXT.LST: ${total.toLocaleString("en")} bytes.`);
            assert.ok(writes.length >= 10, `${writes.length} writes`);
            // Shown when each write began: at most a part or so ahead of
            // what was written.
            for (const { shown, written } of writes) {
                assert.ok(shown / 100 <= written / total + 0.1,
                    `${shown.toFixed(1)}% shown with ${(100 * written / total).toFixed(1)}% written`);
            }
        }, slowDisk);
    });

    // The memory that the 1 GiB save took, for the case after it.
    let hugeSave = null;
    test("a 1 GiB input lists and saves as the Linux program does, and a save can be cancelled", { timeout: HUGE_CASE_MS }, async () => {
        // Sparse, with whole records of text at its start and near its end and
        // a piece of one behind them; the rest NUL records.
        const input = path.join(scratch, "huge.zev");
        const text = fs.readFileSync(path.join(inputs, "R0.zev")).subarray(0, 80 * 200);
        fs.writeFileSync(input, text);
        fs.truncateSync(input, 1024 * MiB);
        const handle = fs.openSync(input, "r+");
        fs.writeSync(handle, text, 0, text.length, 1024 * MiB - text.length - 64);
        // A text to find, on line 9,000,000 alone.
        fs.writeSync(handle, Buffer.from("Xa needle in the hay"), 0, 20, 80 * 9000000);
        fs.closeSync(handle);
        // Firefox, served, lists a download into the origin's private file
        // system; Chromium, from file://, into Blob parts, which it keeps on disk.
        await withPage(kind === "chromium" ? fileUrl(pageDirectory) : served, async (page) => {
            // Cancel: nothing is saved, and the page says so.
            await (await page.$("#input")).uploadFile(input);
            await page.waitForSelector("#rows .row");
            await page.click("#save");
            await page.waitForSelector("#cancel:not([hidden])");
            await page.waitForFunction(() => document.getElementById("progress").value > 0);
            await page.keyboard.press("Escape");
            await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Cancelled"));
            assert.equal(await page.$eval("#cancel", (button) => button.hidden), true);
            assert.equal(await page.$eval("#save", (button) => button.disabled), false);
            // Cancel, focused, goes when it is pressed: focus goes back to Save.
            await page.click("#save");
            await page.waitForSelector("#cancel:not([hidden])");
            await page.focus("#cancel");
            await page.$eval("#cancel", (button) => button.click());
            await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Cancelled"));
            assert.equal(await page.evaluate(() => document.activeElement.id), "save");

            const stop = sampleMemory(browser, kind, page);
            const started = Date.now();
            const saved = await saveListing(page, downloads, input, HUGE_SAVE_MS);
            const seconds = (Date.now() - started) / 1000;
            const peaks = await stop();
            assert.ok(saved.bytes, saved.error);
            const figures = Object.entries(peaks).map(([name, bytes]) => `${name} ${(bytes / MiB).toFixed(0)} MiB`);
            console.log(`${await browser.version()}, 1 GiB input: listed and saved in ${seconds.toFixed(1)} s, a listing of `
                + `${(saved.bytes.length / MiB).toFixed(0)} MiB; peaks: ${figures.join(", ")}`);
            hugeSave = { peaks, listing: saved.bytes.length };
            assertSameListing(saved.bytes, linuxListing(input), "1 GiB");

            // Far more lines than a page can be high: they scroll in proportion,
            // and End still reaches the last one.
            const records = Math.floor((1024 * MiB) / 80) - 1;
            await page.focus("#viewport");
            await page.keyboard.press("End");
            await page.waitForFunction((last) => [...document.querySelectorAll("#rows .row")]
                .some((row) => row.getAttribute("aria-rowindex") === String(last)), {}, records + 1);
            const last = await page.$$eval("#rows .row", (rows) => [...rows.at(-1).children].map((cell) => cell.textContent));
            const lastRecord = Buffer.alloc(80);
            const reading = fs.openSync(input, "r");
            fs.readSync(reading, lastRecord, 0, 80, 80 * records);
            fs.closeSync(reading);
            assert.equal(last[0], String(records));
            assert.equal(last[1], lastRecord.toString("latin1", 0, 1));

            // Each key moves by one line or one page exactly, however many
            // lines a pixel of the scroll stands for.
            const topLine = () => page.$eval("#rows .row", (row) => Number(row.firstElementChild.textContent));
            const press = async (key, line) => {
                await page.keyboard.press(key);
                try {
                    await page.waitForFunction((wanted) => Number(document.querySelector("#rows .row").firstElementChild.textContent) === wanted,
                        { timeout: 5000 }, line);
                } catch {
                    assert.fail(`${key} showed line ${await topLine()} first, not ${line}`);
                }
            };
            const end = await topLine();
            // A page is the rows that fit less one, as the page counts them.
            const page_ = await page.$eval("#viewport", (viewport) => Math.ceil(viewport.clientHeight
                / viewport.querySelector(".row").getBoundingClientRect().height) - 1);
            for (const [key, line] of [["ArrowUp", end - 1], ["ArrowUp", end - 2], ["ArrowUp", end - 3], ["ArrowDown", end - 2],
                ["PageUp", end - 2 - page_], ["PageDown", end - 2], ["Home", 1], ["ArrowDown", 2], ["PageDown", 2 + page_],
                ["ArrowUp", 1 + page_], ["End", end]])
                await press(key, line);

            // Find searches the whole listing, from the first line on screen.
            const findAndSee = async (button, status, line) => {
                await page.click(button);
                await page.waitForFunction((wanted) => document.getElementById("status").textContent === wanted,
                    { timeout: 120000 }, status).catch(async () => assert.fail(`${button}: `
                        + `${await page.$eval("#status", (element) => element.textContent)}, not ${status}`));
                assert.equal(await topLine(), line, status);
            };
            await page.keyboard.press("Home");
            await page.type("#find", "needle");
            await findAndSee("#find-next", "“needle” is on line 9,000,000.", 9000000);
            await findAndSee("#find-next", "“needle” is not found after line 9,000,000.", 9000000);
            await page.focus("#viewport");
            await page.keyboard.press("End");
            await page.waitForFunction((wanted) => Number(document.querySelector("#rows .row").firstElementChild.textContent) === wanted,
                {}, end);
            await findAndSee("#find-previous", "“needle” is on line 9,000,000.", 9000000);

            // Go to line N shows N first, at any size.
            for (const line of [10000000, 2, records - 100]) {
                await page.$eval("#goto", (field) => {
                    field.value = "";
                });
                await page.type("#goto", line.toLocaleString("en"));
                await page.focus("#goto");
                await page.keyboard.press("Enter");
                await page.waitForFunction((wanted) => Number(document.querySelector("#rows .row").firstElementChild.textContent) === wanted,
                    { timeout: 5000 }, line).catch(() => assert.fail(`Go to line ${line} did not show it first`));
            }

            // Lines far apart copy from the file, within a bound: the lines
            // by the text to find, and then all of them, which are too many.
            const copyEvent = () => page.evaluate(() => {
                const event = new ClipboardEvent("copy", { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
                document.getElementById("viewport").dispatchEvent(event);
                return event.clipboardData.getData("text/plain");
            });
            const copied = async (status) => {
                for (let tries = 0; tries < 200; ++tries) {
                    const text = await copyEvent();
                    if (!(await page.$eval("#status", (line) => line.textContent)).includes("still being read"))
                        return text;
                    await new Promise((resolve) => setTimeout(resolve, 50));
                }
                assert.fail(`${status}: the lines were never read`);
            };
            await page.$eval("#goto", (field) => {
                field.value = "8999999";
            });
            await page.focus("#goto");
            await page.keyboard.press("Enter");
            await page.waitForSelector('#rows .row[data-line="9000000"]');
            // By keys: a click may scroll the row into view first, which
            // here moves hundreds of lines. The choice begins at the first
            // line on screen.
            await page.focus("#viewport");
            await page.keyboard.down("Shift");
            for (let press = 0; press < 3; ++press)
                await page.keyboard.press("ArrowDown");
            await page.keyboard.up("Shift");
            const copyStart = saved.bytes.indexOf("\r\n8999999 ") + 2;
            const copyEnd = saved.bytes.indexOf("\r\n9000002 ") + 2;
            assert.equal(await copied("lines 8,999,999 to 9,000,001"), saved.bytes.toString("latin1", copyStart, copyEnd));
            await page.focus("#viewport");
            await page.keyboard.press("Home");
            await page.waitForSelector('#rows .row[data-line="1"]');
            await page.click('#rows .row[data-line="1"]');
            await page.keyboard.press("End");
            await page.waitForSelector(`#rows .row[data-line="${records}"]`);
            await page.keyboard.down("Shift");
            await page.click(`#rows .row[data-line="${records}"]`);
            await page.keyboard.up("Shift");
            assert.equal(await copied("every line"), "");
            assert.equal(await page.$eval("#status", (line) => line.textContent),
                `The lines 1 to ${records.toLocaleString("en")} are more than 4 MiB of text: choose fewer lines to copy.`);
        });
    });

    // Firefox tells no page's heap.
    test("the 1 GiB save stays within the memory bounds", { timeout: CASE_MS }, () => {
        assert.ok(hugeSave, "the 1 GiB input was not saved");
        const { peaks, listing } = hugeSave;
        // The tab's process: Chromium's renderer, Firefox's content process.
        const tab = peaks[kind === "chromium" ? "renderer" : "tab"];
        assert.ok(tab <= BOUNDS[kind].tab, `the tab took ${tab / MiB} MiB`);
        if (kind === "chromium")
            assert.ok(peaks["page JS heap"] <= PAGE_HEAP_BOUND, `the page's heap took ${peaks["page JS heap"] / MiB} MiB`);
        assert.ok(peaks.browser <= listing + BOUNDS[kind].browserOverhead, `the browser took ${peaks.browser / MiB} MiB`);
    });

    // Served, without its save dialog, Chromium lists a download into the
    // origin's private file system too: within the same bound.
    test("the 1 GiB save through the private file system stays within the tab's bound", {
        timeout: HUGE_CASE_MS, skip: kind !== "chromium" && `${kind} saved the 1 GiB input so above`,
    }, async () => {
        const input = path.join(scratch, "huge.zev");
        assert.ok(fs.existsSync(input), "the 1 GiB input was not made");
        await withPage(served, async (page) => {
            await (await page.$("#input")).uploadFile(input);
            await page.waitForSelector("#rows .row");
            const stop = sampleMemory(browser, kind, page);
            const saved = await saveListing(page, downloads, input, HUGE_SAVE_MS);
            const peaks = await stop();
            assert.ok(saved.bytes, saved.error);
            console.log(`${await browser.version()}, 1 GiB input served: peaks: `
                + Object.entries(peaks).map(([name, bytes]) => `${name} ${(bytes / MiB).toFixed(0)} MiB`).join(", "));
            assertSameListing(saved.bytes, linuxListing(input), "1 GiB, served");
            assert.ok(peaks.renderer <= BOUNDS[kind].tab, `the tab took ${peaks.renderer / MiB} MiB`);
        });
    });
});
