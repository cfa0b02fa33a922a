# Reads a runtime header's line comments as the reference's documentation comments (the
# header itself is not changed), by the way the headers are written:
# - the comment block at the top of the file describes the file;
# - a comment on lines of its own documents the declaration right below it, and also each
#   further declaration that follows without a blank line, at the same indentation (a comment
#   above a run of overloads covers them all);
# - a section line ("// ---- Free forms of Array operations ----") documents the run of
#   declarations right below it when no comment of their own comes first; a linter's note
#   (NOLINT) documents nothing;
# - a comment behind a member or an enumerator ("int kept = 0;  // bytes kept") documents it;
# - the specialisations of standard and {fmt} templates (std::hash<Text>, the formatters) are
#   left to the header's own text: the reference has no page for those namespaces.
# Every line gives exactly one line, so the generator's line numbers are the header's.
function indentOf(s) {
  match(s, /^[ \t]*/)
  return RLENGTH
}
BEGIN { top = 1; run = 0; block = ""; doc = ""; lastCode = "" }
{
  line = $0
  if (top && line ~ /^\/\//) {
    if (!described) { sub(/^\/\/ ?/, "/** @file */ /// ", line); described = 1 } else { sub(/^\/\//, "///", line) }
    print line
    next
  }
  top = 0
  if (skipping) {
    if (line ~ /^};/) skipping = 0
    print ""
    next
  }
  if (line ~ /^template <>$/) { held = 1; next }
  if (held) {
    held = 0
    if (line ~ /^struct (std|fmt)::/) {
      print ""
      print ""
      skipping = line !~ /};[ \t]*$/
      next
    }
    print "template <>"
  }
  if (line ~ /^[ \t]*\/\/ ----/) {
    text = line
    sub(/^[ \t]*\/\/ -+ */, "", text)
    sub(/ *-+ *$/, "", text)
    run = 0
    block = text
    commentBefore = 1
    banner = 1
    print line
    next
  }
  if (line ~ /^[ \t]*\/\/ NOLINT/) { run = 0; block = ""; print line; next }
  if (line ~ /^[ \t]*\/\/([^\/].*)?$/) {
    text = line
    sub(/^[ \t]*\/\/ ?/, "", text)
    if (banner) block = ""
    banner = 0
    block = block (block == "" ? "" : " ") text
    sub(/\/\//, "///", line)
    print line
    commentBefore = 1
    next
  }
  if (line ~ /^[ \t]*$/) { run = 0; block = ""; commentBefore = 0; banner = 0; print line; next }
  if (line ~ /^[ \t]*#/ || line ~ /^[ \t]*(public|private|protected):/) {
    run = 0; block = ""; commentBefore = 0; print line; next
  }
  # A code line.
  if (commentBefore && banner) {
    # Below a section line: the line is documented by the section's text, so the run starts
    # with it too.
    doc = block
    gsub(/\*\//, "* /", doc)
    run = 1
    runIndent = indentOf(line)
    line = substr(line, 1, runIndent) "/** " doc " */ " substr(line, runIndent + 1)
  } else if (commentBefore) {
    # Documented by the comment right above it: a run of declarations starts here.
    doc = block
    gsub(/\*\//, "* /", doc)
    run = 1
    runIndent = indentOf(line)
  } else if (run && indentOf(line) == runIndent && lastCode ~ /[;}][ \t]*$/ && doc != "") {
    # A further declaration of the run: the same documentation, on its own line.
    indent = substr(line, 1, runIndent)
    line = indent "/** " doc " */ " substr(line, runIndent + 1)
  }
  # A comment behind a member or an enumerator documents it.
  if (line ~ /[;,][ \t]+\/\/ / && line !~ /\/\/ NOLINT/) sub(/[ \t]+\/\/ /, "  ///< ", line)
  commentBefore = 0
  banner = 0
  block = ""
  lastCode = $0
  sub(/[ \t]*\/\/.*$/, "", lastCode)
  print line
}
