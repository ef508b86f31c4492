// Drives the page in Debian's chromium, headless, for the browser suite and
// its benchmark: a fresh profile, a guard on every request the page makes,
// and the page's downloads caught on disk.

import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const pageDirectory = process.env.ZEVLIST_WEB_PAGE || path.join(root, "build-web/page");
export const chromium = process.env.ZEVLIST_CHROMIUM || "/usr/bin/chromium";

export function scratchDirectory(name) {
    return fs.mkdtempSync(path.join(os.tmpdir(), `zevlist-${name}-`));
}

export async function launch(scratch) {
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-extensions",
        `--user-data-dir=${fs.mkdtempSync(path.join(scratch, "profile-"))}`];
    // Chromium refuses to run as root inside its sandbox.
    if (process.getuid?.() === 0)
        args.push("--no-sandbox");
    const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, ignoreDefaultArgs: ["--enable-automation"] });
    const downloads = fs.mkdtempSync(path.join(scratch, "downloads-"));
    const session = await browser.target().createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: downloads, eventsEnabled: true });
    const names = new Map();
    let waiting = null;
    session.on("Browser.downloadWillBegin", (event) => names.set(event.guid, event.suggestedFilename));
    session.on("Browser.downloadProgress", (event) => {
        if (event.state === "inProgress")
            return;
        const finished = { state: event.state, name: names.get(event.guid), file: path.join(downloads, event.guid) };
        if (waiting)
            waiting(finished);
        else
            unexpected.push(finished);
        waiting = null;
    });
    // Downloads that no one waited for.
    const unexpected = [];
    // The next download to end: its state, its suggested name and where it
    // is; forget() when none is coming.
    const nextDownload = () => new Promise((resolve) => {
        waiting = resolve;
    });
    const forget = () => {
        waiting = null;
    };
    return { browser, downloads: { nextDownload, forget, unexpected } };
}

// Serves the page's directory on 127.0.0.1 at a port of the system's choice.
export async function serve(directory) {
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
    const server = http.createServer((request, response) => {
        const name = path.normalize(decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname)).replace(/^\/+/, "");
        const file = path.join(directory, name || "index.html");
        if (!file.startsWith(directory) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
        fs.createReadStream(file).pipe(response);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

export function fileUrl(directory) {
    return pathToFileURL(directory + "/").href;
}

// Opens the page at base (file:// or the local server). Every request that
// leaves the page's own files is refused and kept in blocked; before the
// page's own script, setup runs in it (say, to take away the File System
// Access API, so that a save downloads).
export async function openPage(browser, base, setup = () => { delete window.showSaveFilePicker; }) {
    const page = await browser.newPage();
    const blocked = [];
    const errors = [];
    await page.setRequestInterception(true);
    page.on("request", (request) => {
        const url = request.url();
        if (url.startsWith(base) || url.startsWith("blob:")) {
            request.continue();
        } else {
            blocked.push(url);
            request.abort();
        }
    });
    page.on("pageerror", (error) => errors.push(error.message));
    await page.evaluateOnNewDocument(setup);
    await page.goto(base + "index.html");
    await page.waitForSelector("html[data-ready]");
    return { page, blocked, errors };
}

// Chooses file in the page, waits for its summary, and saves its listing;
// returns the bytes downloaded, or the page's error line where it says one.
export async function saveListing(page, downloads, file, timeout = 30000) {
    const input = await page.$("#input");
    await input.uploadFile(file);
    const name = path.basename(file);
    await page.waitForFunction((shown) => document.getElementById("summary").textContent.startsWith(shown + ":"), {}, name);
    const downloaded = downloads.nextDownload();
    await page.click("#save");
    await page.waitForFunction(() => document.getElementById("error").textContent !== ""
        || document.getElementById("status").textContent.startsWith("Saved"), { timeout, polling: 50 });
    const error = await page.$eval("#error", (element) => element.textContent);
    if (error) {
        downloads.forget();
        return { error };
    }
    const ended = await downloaded;
    if (ended.state !== "completed" || ended.name !== "ZEVTEXT.LST")
        throw new Error(`the download of ${name} ended ${ended.state}, named ${ended.name}`);
    const bytes = fs.readFileSync(ended.file);
    fs.unlinkSync(ended.file);
    return { bytes };
}

// Samples, until stop(), the resident memory of each of the browser's
// processes by kind (browser, renderer, gpu-process, utility), and the
// page's JS heap; stop() gives the peaks in bytes.
export function sampleMemory(browser, page, every = 100) {
    const top = browser.process().pid;
    const peaks = {};
    const keep = (kind, bytes) => {
        peaks[kind] = Math.max(peaks[kind] || 0, bytes);
    };
    const processes = () => {
        const children = new Map();
        for (const entry of fs.readdirSync("/proc")) {
            if (!/^\d+$/.test(entry))
                continue;
            try {
                const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
                const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
                children.set(parent, [...(children.get(parent) || []), Number(entry)]);
            } catch {
                // Gone already.
            }
        }
        const found = [];
        for (const queue = [top]; queue.length > 0;) {
            const pid = queue.pop();
            found.push(pid);
            queue.push(...(children.get(pid) || []));
        }
        return found;
    };
    const sample = async () => {
        for (const pid of processes()) {
            try {
                const rss = Number(fs.readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)[1]) * 1024;
                const kind = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").match(/--type=([a-z-]+)/)?.[1] || "browser";
                keep(kind, rss);
            } catch {
                // Gone already.
            }
        }
        keep("page JS heap", (await page.metrics()).JSHeapUsedSize);
    };
    let running = Promise.resolve();
    const timer = setInterval(() => {
        running = running.then(sample).catch(() => {});
    }, every);
    return async () => {
        clearInterval(timer);
        await running;
        return peaks;
    };
}
