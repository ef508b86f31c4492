// Times the page's listing of a make_zev input in headless chromium or
// firefox against the Linux program on the same file, in alternating pairs,
// and prints the medians and the ratio (the page's time over the
// program's): its median and its range over the pairs.
// The page's time runs from the click on "Save as ZEVTEXT.LST" to the
// listing ready to save, all of it in memory the browser holds (as the
// program's runs to its listing closed); the time until the download is on
// disk is given beside it. The driver comes from tests/web (npm ci there).
// Usage: node bench/web_compare.mjs [--records N] [--rounds N] [--build DIR]
//     [--browser chromium|firefox]

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { fileUrl, launch, openPage, pageDirectory, root, scratchDirectory } from "../tests/web/browser.mjs";

const { values: options } = parseArgs({
    options: {
        records: { type: "string", default: "1048576" },
        rounds: { type: "string", default: "7" },
        build: { type: "string", default: path.join(root, "build-ci") },
        browser: { type: "string", default: "chromium" },
    },
});
const records = Number(options.records);
const rounds = Number(options.rounds);
const data = path.join(options.build, "bench-data");
fs.mkdirSync(data, { recursive: true });
const input = path.join(data, records === 1048576 ? "medium.zev" : `web-${records}.zev`);
if (!fs.existsSync(input)) {
    const made = spawnSync(path.join(options.build, "bench/make_zev"), [String(records), input], { stdio: "inherit" });
    if (made.status !== 0)
        process.exit(1);
}
const scratch = scratchDirectory("web-bench");
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function native() {
    const started = process.hrtime.bigint();
    const run = spawnSync(path.join(options.build, "zevlist"), [input], { cwd: scratch, stdio: "ignore" });
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    if (run.status !== 0)
        throw new Error(`zevlist ended with status ${run.status}`);
    return ms;
}

const { browser, downloads, close } = await launch(scratch, options.browser);
try {
    const { page } = await openPage(browser, fileUrl(pageDirectory));
    await (await page.$("#input")).uploadFile(input);
    await page.waitForSelector("#rows .row");
    // The page's time, measured in the page: from the click to the listing
    // handed to the browser.
    await page.evaluate(() => {
        const status = document.getElementById("status");
        document.getElementById("save").addEventListener("click", () => {
            window.benchStarted = performance.now();
            window.benchMs = undefined;
        }, { capture: true });
        new MutationObserver(() => {
            if (status.textContent.endsWith("handed to the browser to download.") && window.benchMs === undefined)
                window.benchMs = performance.now() - window.benchStarted;
        }).observe(status, { childList: true, characterData: true, subtree: true });
    });
    const pageRun = async () => {
        await downloads.ready();
        const downloaded = downloads.nextDownload(120000);
        const started = Date.now();
        await page.click("#save");
        await page.waitForFunction(() => window.benchMs !== undefined, { polling: 10, timeout: 120000 });
        const ended = await downloaded;
        const toDisk = Date.now() - started;
        const size = fs.statSync(ended.file).size;
        fs.unlinkSync(ended.file);
        return { ms: await page.evaluate(() => window.benchMs), toDisk, size };
    };
    await pageRun();
    native();
    const pairs = [];
    for (let round = 0; round < rounds; ++round) {
        // Alternating which goes first.
        let nativeMs;
        let pageResult;
        if (round % 2 === 0) {
            nativeMs = native();
            pageResult = await pageRun();
        } else {
            pageResult = await pageRun();
            nativeMs = native();
        }
        pairs.push({ nativeMs, ...pageResult });
    }
    const size = fs.statSync(input).size;
    const pageMs = median(pairs.map((pair) => pair.ms));
    const nativeMs = median(pairs.map((pair) => pair.nativeMs));
    console.log(`input: ${path.basename(input)}, ${size.toLocaleString("en")} bytes, ${records.toLocaleString("en")} records;`
        + ` listing ${pairs[0].size.toLocaleString("en")} bytes; ${rounds} pairs`);
    console.log(`Linux program (${path.relative(root, options.build) || "."}/zevlist): ${nativeMs.toFixed(0)} ms`);
    console.log(`page in ${options.browser}, to the listing ready: ${pageMs.toFixed(0)} ms;`
        + ` to the download on disk: ${median(pairs.map((pair) => pair.toDisk)).toFixed(0)} ms`);
    const ratios = pairs.map((pair) => pair.ms / pair.nativeMs).sort((a, b) => a - b);
    console.log(`ratio (page / program): median ${median(ratios).toFixed(2)}, `
        + `from ${ratios[0].toFixed(2)} to ${ratios.at(-1).toFixed(2)} over the pairs`);
    console.log(`page: ${((size / pageMs) * 1e-6).toFixed(2)} GB/s of input`);
} finally {
    await close();
    fs.rmSync(scratch, { recursive: true, force: true });
}
