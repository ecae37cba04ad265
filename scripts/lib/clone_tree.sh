# A folder of real git clones for the tests and the benchmark of "brookbell add --scan".
#
#   make_clone_tree ROOT COUNT [SPECIAL]
#
# makes ROOT/remote.git (branches main and dev, HEAD main) and under ROOT/tree COUNT plain clones
# of it (tree/plain-NNN, watching origin/main). With SPECIAL set to "special", the tree also holds
# the cases a search must get right: nested clones, a path with spaces, a symbolic link loop and a
# link to a clone, bare repositories, a repository without remotes, clones inside node_modules and
# deeper than the default depth, a detached HEAD, a branch that tracks origin/dev, two remotes, and
# a clone that tracks nothing and does not know its remote's default branch.
#
# ROOT/expected.tsv lists what adding the tree must watch, one "PATH<TAB>REMOTE/BRANCH" line per
# repository, sorted; ROOT/skipped.txt the repositories found that cannot be watched.
make_clone_tree() {
  local root=$1 count=$2 special=${3:-}
  local remote=$root/remote.git tree=$root/tree
  mkdir -p "$tree"
  root=$(cd "$root" && pwd -P)
  remote=$root/remote.git
  tree=$root/tree
  local seed=$root/seed
  git init -q --bare -b main "$remote"
  git clone -q "$remote" "$seed" 2>/dev/null
  git -C "$seed" -c user.name=Ada -c user.email=ada@example.com commit -q --allow-empty -m First
  git -C "$seed" push -q origin main
  git -C "$seed" push -q origin main:dev

  : >"$root/expected.tsv"
  : >"$root/skipped.txt"
  # Copies of one clone are clones as good as any, and far quicker to make.
  local i name template=$root/template
  git clone -q "$remote" "$template"
  for ((i = 1; i <= count; i++)); do
    printf -v name 'plain-%03d' "$i"
    cp -a "$template" "$tree/$name"
    printf '%s\torigin/main\n' "$tree/$name" >>"$root/expected.tsv"
  done

  if [[ $special == special ]]; then
    _copy_clone() { mkdir -p "$(dirname "$1")" && cp -a "$template" "$1"; }
    _clone_into() { _copy_clone "$1" && printf '%s\t%s\n' "$1" "$2" >>"$root/expected.tsv"; }
    _clone_into "$tree/group/team/service" origin/main
    _clone_into "$tree/outer" origin/main
    _clone_into "$tree/outer/vendor/inner" origin/main
    _clone_into "$tree/with space/clone one" origin/main
    ln -s .. "$tree/group/loop"
    ln -s "$tree/outer" "$tree/link-to-outer"
    git init -q --bare "$tree/bare.git"
    git clone -q --bare "$remote" "$tree/mirrors/mirror.git"
    git init -q "$tree/no-remote"
    echo "$tree/no-remote" >>"$root/skipped.txt"
    _copy_clone "$tree/web/node_modules/package"
    _copy_clone "$tree/a/b/c/d/too-deep"
    _clone_into "$tree/detached" origin/main
    git -C "$tree/detached" checkout -q --detach
    _clone_into "$tree/feature" origin/dev
    git -C "$tree/feature" checkout -q dev
    _clone_into "$tree/two-remotes" upstream/dev
    git -C "$tree/two-remotes" remote add upstream "$remote"
    git -C "$tree/two-remotes" fetch -q upstream
    git -C "$tree/two-remotes" checkout -q -b work --track upstream/dev
    _copy_clone "$tree/untracked"
    git -C "$tree/untracked" checkout -q -b local-only
    git -C "$tree/untracked" remote set-head origin -d
    echo "$tree/untracked" >>"$root/skipped.txt"
    unset -f _clone_into _copy_clone
  fi
  rm -rf "$seed" "$template"
  LC_ALL=C sort -o "$root/expected.tsv" "$root/expected.tsv"
  LC_ALL=C sort -o "$root/skipped.txt" "$root/skipped.txt"
}
