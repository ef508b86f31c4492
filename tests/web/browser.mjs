// Drives the page in Debian's chromium or firefox-esr, headless, for the
// browser suite and its benchmark: a fresh profile, a guard on every request
// the page makes, the page's downloads caught on disk, and a bound on every
// wait, so that a browser that stops answering fails one case with its
// reason and never holds the suite.

import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const pageDirectory = process.env.ZEVLIST_WEB_PAGE || path.join(root, "build-web/page");
// The browsers the suite knows, each with the program that runs it.
export const executables = {
    chromium: process.env.ZEVLIST_CHROMIUM || "/usr/bin/chromium",
    firefox: process.env.ZEVLIST_FIREFOX || "/usr/bin/firefox-esr",
};

// How long the browser may take to start, to answer one step (an event of
// the page, a download to end, a close), and to answer any one command.
export const LAUNCH_MS = 60000;
export const STEP_MS = 30000;
const PROTOCOL_MS = 600000;
// Chromium drops a frame's download request when ten came in the second
// before it (a loop of quick saves lost every 11th): a save on the same
// page waits this long after the previous download began.
const DOWNLOAD_SPACING_MS = 150;

export function scratchDirectory(name) {
    return fs.mkdtempSync(path.join(os.tmpdir(), `zevlist-${name}-`));
}

// promise, or a failure that names what did not come within ms.
export function within(promise, ms, what) {
    let timer;
    const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms / 1000} s`)), ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// puppeteer starts the browser as the leader of a process group of its own,
// out of reach of a signal to this process's group (timeout's, say). A
// guard of its own group kills the browser's group once this process ends,
// however it ends: even killed, it closes the guard's pipe.
function guardBrowser(pid) {
    const guard = spawn("bash", ["-c", 'read -r _; kill -KILL -- "-$1" 2>/dev/null; exit 0', "browser-guard", String(pid)],
        { detached: true, stdio: ["pipe", "ignore", "ignore"] });
    guard.unref();
    guard.stdin.unref();
    return guard;
}

// Starts a browser of kind (a key of executables) with a fresh profile in
// scratch, its downloads caught in a directory there. close() ends it
// within a step's time, by force if need be.
export async function launch(scratch, kind = "chromium") {
    const profile = fs.mkdtempSync(path.join(scratch, "profile-"));
    const options = { executablePath: executables[kind], headless: true, timeout: LAUNCH_MS, protocolTimeout: PROTOCOL_MS };
    if (kind === "chromium") {
        options.args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-extensions",
            "--disable-crash-reporter", `--user-data-dir=${profile}`];
        // Chromium refuses to run as root inside its sandbox.
        if (process.getuid?.() === 0)
            options.args.push("--no-sandbox");
        options.ignoreDefaultArgs = ["--enable-automation"];
    } else {
        options.browser = "firefox";
        options.userDataDir = profile;
    }
    const browser = await within(puppeteer.launch(options), LAUNCH_MS + STEP_MS, `${kind} starting`);
    const pid = browser.process().pid;
    const guard = guardBrowser(pid);
    const close = async () => {
        try {
            await within(browser.close(), STEP_MS, `${kind} closing`);
        } catch {
            try {
                process.kill(-pid, "SIGKILL");
            } catch {
                // Gone already.
            }
        }
        guard.stdin.end();
    };
    try {
        return { browser, kind, close, downloads: await catchDownloads(browser, kind, fs.mkdtempSync(path.join(scratch, "downloads-"))) };
    } catch (problem) {
        await close();
        throw problem;
    }
}

// The browser's downloads, into directory: nextDownload(ms) gives the next
// one's end (its state, its suggested name and where it is) or fails after
// ms; forget() gives it null when none is coming; ready() waits until
// another may begin; unexpected holds those no one waited for.
async function catchDownloads(browser, kind, directory) {
    const unexpected = [];
    let waiting = null;
    let lastBegan = 0;
    const ended = (finished) => {
        if (waiting) {
            waiting(finished);
        } else {
            // Out of the way, so that the next one keeps its name.
            unexpected.push(finished.name);
            fs.rmSync(finished.file, { force: true });
        }
        waiting = null;
    };
    const names = new Map();
    if (kind === "chromium") {
        const session = await browser.target().createCDPSession();
        await session.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: directory, eventsEnabled: true });
        session.on("Browser.downloadWillBegin", (event) => {
            lastBegan = Date.now();
            names.set(event.guid, event.suggestedFilename);
        });
        session.on("Browser.downloadProgress", (event) => {
            if (event.state !== "inProgress")
                ended({ state: event.state, name: names.get(event.guid), file: path.join(directory, event.guid) });
        });
    } else {
        // WebDriver BiDi, where Firefox names the file as it saves it.
        const connection = browser.connection;
        await connection.send("browser.setDownloadBehavior", { downloadBehavior: { type: "allowed", destinationFolder: directory } });
        connection.on("browsingContext.downloadWillBegin", (event) => {
            lastBegan = Date.now();
            names.set(event.url, event.suggestedFilename);
        });
        connection.on("browsingContext.downloadEnd", (event) => ended({
            state: event.status === "complete" ? "completed" : event.status, name: names.get(event.url), file: event.filepath,
        }));
    }
    const nextDownload = async (ms = STEP_MS) => {
        try {
            return await within(new Promise((resolve) => {
                waiting = resolve;
            }), ms, "the download's end");
        } finally {
            waiting = null;
        }
    };
    const forget = () => waiting?.(null);
    const ready = () => sleep(Math.max(0, lastBegan + DOWNLOAD_SPACING_MS - Date.now()));
    return { nextDownload, forget, ready, unexpected };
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
    await within(new Promise((resolve) => server.listen(0, "127.0.0.1", resolve)), STEP_MS, "the page's server starting");
    return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

export function fileUrl(directory) {
    return pathToFileURL(directory + "/").href;
}

// Opens the page at base (file:// or the local server). Every request that
// leaves the page's own files is refused and kept in blocked; before the
// page's own script, setup(argument) runs in it (say, to take away the File
// System Access API, so that a save downloads). Each of the page's waits
// gives up after a step's time.
export async function openPage(browser, base, setup = () => { delete window.showSaveFilePicker; }, argument = null) {
    const page = await browser.newPage();
    page.setDefaultTimeout(STEP_MS);
    page.setDefaultNavigationTimeout(STEP_MS);
    const blocked = [];
    const errors = [];
    await page.setRequestInterception(true);
    page.on("request", (request) => {
        const url = request.url();
        // Firefox shows its own form controls with a font from a data: URL,
        // which goes nowhere.
        if (url.startsWith(base) || url.startsWith("blob:") || url.startsWith("data:")) {
            request.continue();
        } else {
            blocked.push(url);
            request.abort();
        }
    });
    // Firefox tells each request that the policy refused as an error of
    // the page (its own request for /favicon.ico among them).
    page.on("pageerror", (error) => {
        if (!error.message.startsWith("Content-Security-Policy:"))
            errors.push(error.message);
    });
    await page.evaluateOnNewDocument(setup, argument);
    await page.goto(base + "index.html");
    await page.waitForSelector("html[data-ready]");
    return { page, blocked, errors };
}

// Chooses file in the page, waits for its summary, and saves its listing
// within timeout ms; returns the bytes downloaded, or the page's error line
// where it says one.
export async function saveListing(page, downloads, file, timeout = STEP_MS) {
    const input = await page.$("#input");
    await input.uploadFile(file);
    const name = path.basename(file);
    await page.waitForFunction((shown) => document.getElementById("summary").textContent.startsWith(shown + ":"), {}, name);
    await downloads.ready();
    const downloaded = downloads.nextDownload(timeout + STEP_MS);
    downloaded.catch(() => {});
    await page.click("#save");
    await page.waitForFunction(() => document.getElementById("error").textContent !== ""
        || document.getElementById("status").textContent.endsWith("handed to the browser to download."), { timeout, polling: 50 });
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

// The kind of a browser's process from its command line: Chromium's
// --type= (browser, renderer, gpu-process, utility), or the last word of a
// Firefox child's (tab, rdd, socket, utility); the main one is "browser".
// Chromium's children write theirs over as one line, words apart.
function processKind(commandLine) {
    const words = commandLine.split(/[\0 ]/).filter((word) => word !== "");
    const type = words.find((word) => word.startsWith("--type="));
    if (type)
        return type.slice("--type=".length);
    return words.includes("-contentproc") ? words.at(-1) : "browser";
}

// Samples, until stop(), the resident memory of each of the browser's
// processes by kind, and in Chromium the page's JS heap; stop() gives the
// peaks in bytes.
export function sampleMemory(browser, kind, page, every = 100) {
    const top = browser.process().pid;
    const peaks = {};
    const keep = (name, bytes) => {
        peaks[name] = Math.max(peaks[name] || 0, bytes);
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
                keep(processKind(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8")), rss);
            } catch {
                // Gone already.
            }
        }
        if (kind === "chromium")
            keep("page JS heap", (await within(page.metrics(), STEP_MS, "the page's metrics")).JSHeapUsedSize);
    };
    let running = Promise.resolve();
    const timer = setInterval(() => {
        running = running.then(sample).catch(() => {});
    }, every);
    return async () => {
        clearInterval(timer);
        await within(running, STEP_MS, "the last memory sample");
        return peaks;
    };
}
