// One-off: the memory of a 4 GiB save in each browser (not part of the suite).
import fs from "node:fs"; import path from "node:path";
import { launch, openPage, fileUrl, pageDirectory, saveListing, sampleMemory, scratchDirectory, serve } from "/work/wt/web/tests/web/browser.mjs";
const GiB = 1024 ** 3, MiB = 1024 ** 2;
const s = scratchDirectory("h-web-mem4");
const input = path.join(s, "huge4.zev");
const text = Buffer.alloc(80 * 200, "T");
fs.writeFileSync(input, text); fs.truncateSync(input, 4 * GiB);
const { server, url } = await serve(pageDirectory);
for (const kind of ["chromium", "firefox"]) {
  for (const base of [fileUrl(pageDirectory), url]) {
    const { browser, downloads, close } = await launch(s, kind);
    const { page } = await openPage(browser, base);
    const stop = sampleMemory(browser, kind, page, 200);
    const t = Date.now();
    const saved = await saveListing(page, downloads, input, 900000);
    const peaks = await stop();
    console.log(`${await browser.version()} ${base.startsWith("file") ? "file://" : "served"}: ${((Date.now() - t) / 1000).toFixed(1)} s, listing ${saved.bytes ? (saved.bytes.length / MiB).toFixed(0) : saved.error} MiB; ` + Object.entries(peaks).map(([k, v]) => `${k} ${(v / MiB).toFixed(0)}`).join(", "));
    await close();
  }
}
server.close(); server.closeAllConnections();
fs.rmSync(s, { recursive: true, force: true });
