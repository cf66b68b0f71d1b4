#include "agent/html_text.h"

#include <gtest/gtest.h>

namespace quillory::backend {
namespace {

TEST(HtmlText, KeepsReadableTextOnly) {
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>Uno</p><p>Dos</p>", "Uno\n\nDos"},
      {"<div>a<br>b</div>", "a\nb"},
      {"<SCRIPT>alert(1)</SCRIPT><Style>p{}</style>Texto", "Texto"},
      {"<!-- nota --><span>x</span>  <b>y</b>", "x y"},
      {"Tom &amp; Jerry &lt;3 &#233;l &#x41; &bogus; &nbsp;fin", "Tom & Jerry <3 él A &bogus; fin"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\nc"},
      {"<head><title>T</title></head><body>cuerpo", "cuerpo"},
      {"sin cierre <p", "sin cierre"},
      {"<script>nunca termina", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

TEST(HtmlText, TitleIsDecodedAndOptional) {
  EXPECT_EQ(html_title("<html><HEAD><title> Precios &amp; plazos </title></head>"), "Precios & plazos");
  EXPECT_EQ(html_title("<p>sin título</p>"), "");
}

}  // namespace
}  // namespace quillory::backend
