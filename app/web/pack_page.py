#!/usr/bin/env python3
"""Writes the page as it is served: index.html with its comments and indentation gone and its script minified by terser (names inside functions shortened; the
page's own globals, which tests and the program's glue reach, keep theirs)."""
import re
import subprocess
import sys


def minify_script(script: str) -> str:
    result = subprocess.run(["terser", "--compress", "--mangle"], input=script, capture_output=True,
                            text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"terser could not minify the page's script: {result.stderr.strip()}")
    return result.stdout.strip()


def pack(page: str) -> str:
    head, rest = page.split("<script>", 1)
    script, tail = rest.split("</script>", 1)
    head = re.sub(r"<!--.*?-->", "", head, flags=re.S)
    # The style sheet: no comments, one rule a line, no indentation.
    def pack_style(match: re.Match) -> str:
        style = re.sub(r"/\*.*?\*/", "", match.group(1), flags=re.S)
        return "<style>" + "\n".join(line.strip() for line in style.splitlines() if line.strip()) + "</style>"
    head = re.sub(r"<style>(.*?)</style>", pack_style, head, flags=re.S)
    head = re.sub(r"\n\s+", "\n", head)
    return f"{head}<script>{minify_script(script)}</script>{tail}"


def main() -> None:
    if len(sys.argv) != 3:
        sys.exit("usage: pack_page.py SOURCE_HTML PACKED_HTML")
    with open(sys.argv[1], encoding="utf-8") as source:
        page = source.read()
    with open(sys.argv[2], "w", encoding="utf-8") as packed:
        packed.write(pack(page))


if __name__ == "__main__":
    main()
