// A small structured HTML writer: elements with attributes and children,
// every text and attribute value escaped where it is written, so that no text
// from a manifest can become markup.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace builder::html {

// Text with &, <, >, " and ' as character references.
std::string Escape(const std::string& text);

class Node {
 public:
  // An element; tag and attribute names are the writer's own constants.
  explicit Node(std::string tag) : tag_(std::move(tag)) {}
  // An element holding one text.
  Node(std::string tag, std::string text) : tag_(std::move(tag)) { Add(std::move(text)); }

  Node& Attr(std::string name, std::string value) {
    attributes_.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  Node& Class(std::string value) { return Attr("class", std::move(value)); }
  Node& Add(Node child) {
    children_.push_back(std::move(child));
    return *this;
  }
  Node& Add(std::string text) {
    Node node{""};
    node.text_ = std::move(text);
    children_.push_back(std::move(node));
    return *this;
  }
  bool Empty() const { return children_.empty(); }

  void RenderTo(std::string& out) const;

 private:
  std::string tag_;  // empty: a text node
  std::string text_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::vector<Node> children_;
};

// A whole page: doctype, UTF-8, title, the style sheet inline, the body.
std::string Page(const std::string& title, const std::string& style, const Node& body);

}  // namespace builder::html
