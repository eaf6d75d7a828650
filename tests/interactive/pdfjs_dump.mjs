// What pdf.js reads from a PDF, as JSON on standard output: the page count,
// every page's annotations, the form fields, the outline and the
// attachments. With --fill '{"name": value, ...}' --out FILE the fields are
// filled through pdf.js's annotation storage and the document is saved.
// The pdfjs-dist folder comes from PDFJS_DIST.
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const args = process.argv.slice(2);
const file = args[0];
const opt = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const dist = process.env.PDFJS_DIST;
const pdfjs = await import(pathToFileURL(path.join(dist, "legacy/build/pdf.mjs")).href);

const data = new Uint8Array(fs.readFileSync(file));
const doc = await pdfjs.getDocument({
  data, password: opt("--password") ?? "", verbosity: 0,
  standardFontDataUrl: path.join(dist, "standard_fonts") + "/", isEvalSupported: false,
}).promise;

const fill = opt("--fill");
if (fill) {
  const values = JSON.parse(fill);
  const fields = (await doc.getFieldObjects()) || {};
  for (const [name, value] of Object.entries(values)) {
    for (const f of fields[name] || []) {
      if (!f.id || f.type === "") continue;
      const entry = f.type === "radiobutton"
        ? { value: f.exportValues === value }
        : f.type === "checkbox" ? { value: !!value } : { value };
      doc.annotationStorage.setValue(f.id, entry);
    }
  }
  const saved = await doc.saveDocument();
  fs.writeFileSync(opt("--out"), saved);
  process.exit(0);
}

const out = { pages: doc.numPages, annotations: [], fields: {}, outline: [], attachments: {} };
for (let p = 1; p <= doc.numPages; ++p) {
  const page = await doc.getPage(p);
  for (const a of await page.getAnnotations()) {
    out.annotations.push({
      page: p, subtype: a.subtype, contents: a.contentsObj?.str ?? null,
      title: a.titleObj?.str ?? null, url: a.url ?? null, unsafeUrl: a.unsafeUrl ?? null,
      dest: a.dest ? true : null, action: a.action ?? null, actions: a.actions ?? null,
      newWindow: a.newWindow ?? null, fieldName: a.fieldName ?? null,
      fieldType: a.fieldType ?? null, fieldValue: a.fieldValue ?? null,
      exportValue: a.buttonValue ?? a.exportValue ?? null, options: a.options ?? null,
      rect: a.rect, hasAppearance: a.hasAppearance ?? null,
      file: a.file ? { filename: a.file.filename, size: a.file.content?.length ?? 0 } : null,
    });
  }
}
const fields = (await doc.getFieldObjects()) || {};
for (const [name, list] of Object.entries(fields))
  out.fields[name] = list.map((f) => ({ type: f.type, value: f.value, page: f.page,
                                        exportValues: f.exportValues ?? null }));
const walk = (items, depth) => {
  for (const i of items || []) {
    out.outline.push({ title: i.title, depth, dest: i.dest ? true : false, url: i.url ?? null });
    walk(i.items, depth + 1);
  }
};
walk(await doc.getOutline(), 0);
const attachments = (await doc.getAttachments()) || {};
for (const [k, v] of Object.entries(attachments))
  out.attachments[k] = { filename: v.filename, size: v.content.length };
out.outlineCount = out.outline.length;
out.annotationCount = out.annotations.length;
if (args.includes("--counts")) { out.outline = []; out.annotations = []; }
process.stdout.write(JSON.stringify(out));
