/*
 * Holds a set of named watermark profiles as one XML tree and edits it in place. The constructor
 * fills the tree from the file, or from the built-in text when the read gives nothing, and finds
 * the list node that the other methods work on. Put and Import check names before they change the
 * tree. Edits stay in memory until Save writes the whole document.
 */
#include "profiles/twWatermarkFile.hpp"

#include <pugixml.hpp>

#include <sstream>

#include "profiles/store_codec.hpp"
#include "profiles/store_file.hpp"
#include "profiles/twIniFile.hpp"
#include "profiles/twProfileExceptions.hpp"

namespace qp::profiles {

namespace fs = std::filesystem;

// list is a handle into the tree of xml, not a copy: it holds only while xml lives and is not
// loaded again.
struct TtwWatermarkFile::Document {
  pugi::xml_document xml;
  pugi::xml_node list;  // "WatermarkProfiles"
};

namespace {

// The "WatermarkProfiles" node of a loaded file, or an empty node.
pugi::xml_node ProfileList(const pugi::xml_document& doc) {
  // Only the first child of "Tarnwell" is considered. In pugixml a missing node has an empty name,
  // so either one missing ends in an empty node, which callers test as false.
  const auto list = doc.child("Tarnwell").first_child();
  return std::string_view(list.name()) == "WatermarkProfiles" ? list : pugi::xml_node();
}

// Returns the first exact match, case included, or an empty node that tests as false.
pugi::xml_node Find(const pugi::xml_node& list, const std::string& name) {
  for (auto node : list.children("Profile"))
    if (name == node.attribute("PName").value()) return node;
  return {};
}

void Put(pugi::xml_node item, const char* name, const std::string& value) {
  item.append_child(name).text().set(value.c_str());
}

void WriteItem(pugi::xml_node profile, const TtwWatermarkItem& item, int index) {
  if (const auto* t = std::get_if<TtwWatermarkTextItem>(&item)) {
    auto n = profile.append_child("TextData");
    // The index counts text and image items together: an unnamed text followed by an unnamed image
    // become "Text1" and "Image2".
    n.append_attribute("TxtName") = (t->name.empty() ? "Text" + std::to_string(index) : t->name).c_str();
    Put(n, "Text", t->text);
    Put(n, "X", store_float_text(t->x));
    Put(n, "Y", store_float_text(t->y));
    Put(n, "Angle", std::to_string(t->angle));
    Put(n, "Font", to_font_text(t->font));
    Put(n, "FillStyle", std::to_string(t->fill_style));
    Put(n, "FillColor", std::to_string(t->fill_color));
    Put(n, "HorizPos", std::to_string(t->horiz_pos));
    Put(n, "VertPos", std::to_string(t->vert_pos));
    return;
  }
  // Whatever is not text is taken as an image; a third item type would make std::get throw here.
  const auto& i = std::get<TtwWatermarkImageItem>(item);
  auto n = profile.append_child("ImageData");
  n.append_attribute("ImgName") = (i.name.empty() ? "Image" + std::to_string(index) : i.name).c_str();
  Put(n, "Image", i.image);
  Put(n, "X", store_float_text(i.x));
  Put(n, "Y", store_float_text(i.y));
  Put(n, "Angle", std::to_string(i.angle));
  Put(n, "Width", store_float_text(i.width));
  Put(n, "Height", store_float_text(i.height));
  Put(n, "HorizPos", std::to_string(i.horiz_pos));
  Put(n, "VertPos", std::to_string(i.vert_pos));
  // Flags are words in this format, not the "1" and "0" of the profile store.
  Put(n, "AspectRatio", i.aspect_ratio ? "True" : "False");
  Put(n, "CoverPage", i.cover_page ? "True" : "False");
}

// "None" is refused in this exact case only. Unlike names of print profiles, brackets and slashes
// pass.
void CheckName(const std::string& name) {
  const bool blank_edge = !name.empty() && (name.front() == ' ' || name.back() == ' ');
  if (name.empty() || blank_edge || name == "None") throw EInvalidProfileName();
}

std::string Text(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

// Builds the nesting ProfileList looks for, so exported text can be read back by Import.
void NewFile(pugi::xml_document& doc) {
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  doc.append_child("Tarnwell").append_child("WatermarkProfiles");
}

}  // namespace

TtwWatermarkFile::TtwWatermarkFile(fs::path path) : path_(std::move(path)), doc_(std::make_unique<Document>()) {
  auto bytes = read_store_file(path_);
  // Built-in profiles taken here exist only in memory until Save is called.
  const std::string text = bytes ? *bytes : builtin_watermark_xml();
  // load_buffer works on its own copy, so text may go out of scope afterwards.
  if (!doc_->xml.load_buffer(text.data(), text.size()))
    throw EStoreError(path_.string() + ": not a readable XML file");
  doc_->list = ProfileList(doc_->xml);
  if (!doc_->list) throw EStoreError(path_.string() + ": not a watermark profiles file");
}

// Defined here because destroying the unique_ptr needs the complete Document type.
TtwWatermarkFile::~TtwWatermarkFile() = default;

std::vector<std::string> TtwWatermarkFile::Names() const {
  std::vector<std::string> names;
  for (auto node : doc_->list.children("Profile")) names.emplace_back(node.attribute("PName").value());
  return names;
}

bool TtwWatermarkFile::Has(const std::string& name) const { return static_cast<bool>(Find(doc_->list, name)); }

std::string TtwWatermarkFile::Export(const std::string& name) const {
  const auto node = Find(doc_->list, name);
  if (!node) throw EProfileNotFound();
  pugi::xml_document out;
  NewFile(out);
  ProfileList(out).append_copy(node);
  return Text(out);
}

void TtwWatermarkFile::Put(const std::string& name, const std::vector<TtwWatermarkItem>& items, bool overwrite) {
  CheckName(name);
  auto old = Find(doc_->list, name);
  if (old && !overwrite) throw EProfileAlreadyExists();
  // The new node goes in behind the old one before that is removed, so an overwritten profile
  // keeps its place in the list. Its former items are dropped, not merged.
  auto node = old ? doc_->list.insert_child_after("Profile", old) : doc_->list.append_child("Profile");
  if (old) doc_->list.remove_child(old);
  node.append_attribute("PName") = name.c_str();
  int index = 1;
  for (const auto& item : items) WriteItem(node, item, index++);
}

bool TtwWatermarkFile::Delete(const std::string& name) {
  auto node = Find(doc_->list, name);
  return node && doc_->list.remove_child(node);
}

std::vector<std::string> TtwWatermarkFile::Import(std::string_view xml, bool overwrite) {
  pugi::xml_document in;
  if (!in.load_buffer(xml.data(), xml.size())) throw EStoreError("the text is not readable XML");
  const auto list = ProfileList(in);
  if (!list) throw EStoreError("the text is not a watermark profiles file");
  std::vector<std::string> names;
  // This first pass only checks, and the tree changes in the second. One bad or already taken name
  // thus refuses the whole import and leaves the tree as it was.
  for (auto node : list.children("Profile")) {
    const std::string name = node.attribute("PName").value();
    CheckName(name);
    if (Has(name) && !overwrite) throw EProfileAlreadyExists();
    names.push_back(name);
  }
  if (names.empty()) throw EStoreError("the text holds no watermark profile");
  for (auto node : list.children("Profile")) {
    auto old = Find(doc_->list, node.attribute("PName").value());
    if (old) {
      // Copy first, then remove: the old node marks the position, and its handle is dead after
      // remove_child.
      doc_->list.insert_copy_after(node, old);
      doc_->list.remove_child(old);
    } else {
      doc_->list.append_copy(node);
    }
  }
  return names;
}

void TtwWatermarkFile::Save() const { write_store_file(path_, Text(doc_->xml), WriteMode::Replace); }

}  // namespace qp::profiles
