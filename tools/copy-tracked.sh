# Sourced by the checks that work on a copy of the repository.
#
# copy_tracked ROOT DEST: copies the working tree's version of every file git
# tracks or would track (as a clean clone has them, with local edits) from
# the git work tree ROOT into DEST. Files deleted but still in the index are
# left out.
copy_tracked() {
  (cd "$1" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f || -L $f ]] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -C "$2" -xf -
}
