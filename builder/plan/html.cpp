/*
 * Turns a tree of nodes into the text of a page. Page puts a head of its own and a copy of the
 * caller's body under one html element, and RenderTo walks that tree depth first, appending to a
 * single string. Texts and attribute values go through Escape on the way; tag and attribute names
 * are written as they are.
 */
#include "builder/plan/html.h"

namespace builder::html {
namespace {

bool IsVoid(const std::string& tag) { return tag == "meta" || tag == "br"; }

// Elements whose children go on lines of their own, so that the page's source
// reads as its structure.
bool IsBlock(const std::string& tag) {
  for (const char* block : {"html", "head", "body", "section", "ul", "ol", "table", "tr", "div",
                            "header", "nav", "details"})
    if (tag == block) return true;
  return false;
}

}  // namespace

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // One pass over the input, so the ampersand of a reference just written is not escaped a
    // second time.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void Node::RenderTo(std::string& out) const {
  if (tag_.empty()) {
    out += Escape(text_);
    return;
  }
  out += "<" + tag_;
  for (const auto& [name, value] : attributes_) out += " " + name + "=\"" + Escape(value) + "\"";
  out += ">";
  // These elements get no closing tag, and children added to one would be dropped without notice.
  if (IsVoid(tag_)) return;
  const bool block = IsBlock(tag_);
  for (const Node& child : children_) {
    if (block) out += "\n";
    child.RenderTo(out);
  }
  if (block) out += "\n";
  out += "</" + tag_ + ">";
}

std::string Page(const std::string& title, const std::string& style, const Node& body) {
  Node head("head");
  head.Add(Node("meta").Attr("charset", "utf-8"));
  head.Add(Node("meta").Attr("name", "viewport").Attr("content", "width=device-width"));
  head.Add(Node("title", title));
  head.Add(Node("style", style));
  Node page("html");
  page.Attr("lang", "en").Add(std::move(head)).Add(body);
  std::string out = "<!DOCTYPE html>\n";
  page.RenderTo(out);
  out += "\n";
  return out;
}

}  // namespace builder::html
