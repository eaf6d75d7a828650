"""What poppler (through its GLib binding) reads from a PDF, as JSON on
standard output: the page count, each page's annotations, links and form
fields, the outline and the attachments.

Usage: poppler_dump.py FILE [PASSWORD]"""
import json
import pathlib
import sys

import gi

gi.require_version("Poppler", "0.18")
from gi.repository import Poppler  # noqa: E402

ACTIONS = {
    Poppler.ActionType.GOTO_DEST: "GoTo", Poppler.ActionType.GOTO_REMOTE: "GoToR",
    Poppler.ActionType.LAUNCH: "Launch", Poppler.ActionType.URI: "URI",
    Poppler.ActionType.NAMED: "Named", Poppler.ActionType.JAVASCRIPT: "JavaScript",
    Poppler.ActionType.RESET_FORM: "ResetForm", Poppler.ActionType.NONE: "None",
}


def action(a):
    if a is None:
        return None
    kind = ACTIONS.get(a.type, str(a.type))
    out = {"kind": kind}
    try:
        details(a, out)
    except UnicodeDecodeError:  # the binding reads some UTF-16 strings as UTF-8
        out["undecodable"] = True
    return out


def details(a, out):
    if a.type == Poppler.ActionType.URI:
        out["uri"] = a.uri.uri
    elif a.type == Poppler.ActionType.NAMED:
        out["name"] = a.named.named_dest
    elif a.type == Poppler.ActionType.GOTO_REMOTE:
        out["file"] = a.goto_remote.file_name
    elif a.type == Poppler.ActionType.LAUNCH:
        out["file"] = a.launch.file_name
    elif a.type == Poppler.ActionType.JAVASCRIPT:
        out["script"] = a.javascript.script
    elif a.type == Poppler.ActionType.GOTO_DEST:
        d = a.goto_dest.dest
        out["page"] = d.page_num if d else None


def main():
    sys.setrecursionlimit(10000)
    path = pathlib.Path(sys.argv[1]).resolve()
    password = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] != "--counts" else None
    doc = Poppler.Document.new_from_file(path.as_uri(), password)
    out = {"pages": doc.get_n_pages(), "annotations": [], "links": [], "fields": [],
           "outline": [], "attachments": []}
    for p in range(doc.get_n_pages()):
        page = doc.get_page(p)
        for m in page.get_annot_mapping():
            a = m.annot
            out["annotations"].append({"page": p + 1, "type": a.get_annot_type().value_nick,
                                       "contents": a.get_contents()})
        for m in page.get_link_mapping():
            out["links"].append({"page": p + 1, "action": action(m.action)})
        for m in page.get_form_field_mapping():
            f = m.field
            entry = {"page": p + 1, "name": f.get_name(), "type": f.get_field_type().value_nick}
            t = f.get_field_type()
            if t == Poppler.FormFieldType.TEXT:
                entry["text"] = f.text_get_text()
                entry["password"] = f.text_is_password()
                entry["maxlen"] = f.text_get_max_len()
            elif t == Poppler.FormFieldType.BUTTON:
                entry["button"] = f.button_get_button_type().value_nick
                entry["state"] = f.button_get_state()
            elif t == Poppler.FormFieldType.CHOICE:
                entry["items"] = [f.choice_get_item(i) for i in range(f.choice_get_n_items())]
                entry["selected"] = [i for i in range(f.choice_get_n_items())
                                     if f.choice_is_item_selected(i)]
                entry["editable"] = f.choice_is_editable()
            out["fields"].append(entry)

    def walk(it, depth):
        while True:
            a = it.get_action()
            out["outline"].append({"depth": depth, "title": a.any.title,
                                   "action": ACTIONS.get(a.type, str(a.type))})
            child = it.get_child()
            if child is not None:
                walk(child, depth + 1)
            if not it.next():
                break

    try:
        it = Poppler.IndexIter.new(doc)
    except TypeError:  # no outline
        it = None
    if it is not None:
        walk(it, 0)
    for att in doc.get_attachments() or []:
        out["attachments"].append({"name": att.name, "size": att.size})
    out["outline_count"] = len(out["outline"])
    out["annotation_count"] = len(out["annotations"])
    if "--counts" in sys.argv:
        out["outline"] = []
        out["annotations"] = []
    sys.stdout.write(json.dumps(out, ensure_ascii=False))


main()
