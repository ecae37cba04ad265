# Real repositories for the demo data folder: each has a bare remote, an author's clone that
# pushes to it, and the user's clone that Brookbell watches. Source this file and call
# make_demo_repositories DIR; it prints the state.json that watches them.

demo_git() {
  git -c init.defaultBranch=main -c user.name="${GIT_AUTHOR_NAME:-Demo}" -c user.email="${GIT_AUTHOR_EMAIL:-demo@example.org}" \
    -c commit.gpgsign=false "$@" >/dev/null 2>&1
}

# make_demo_repository DIR NAME: commits by a few authors, pushed, cloned.
make_demo_repository() {
  local dir=$1 name=$2
  local remote="$dir/remotes/$name.git" author="$dir/authors/$name" user="$dir/repositories/$name"
  mkdir -p "$dir/remotes" "$dir/authors" "$dir/repositories"
  GIT_AUTHOR_NAME=Demo GIT_AUTHOR_EMAIL=demo@example.org demo_git init --bare "$remote"
  GIT_AUTHOR_NAME=Demo GIT_AUTHOR_EMAIL=demo@example.org demo_git clone "$remote" "$author"
  local i people=("Mei Lin:mei@example.org" "Jonas Berg:jonas@example.org" "Ana Souza:ana@example.org")
  for i in 1 2 3 4 5; do
    local who=${people[$((i % 3))]}
    echo "$name change $i" >>"$author/notes.txt"
    GIT_AUTHOR_NAME=${who%%:*} GIT_AUTHOR_EMAIL=${who#*:} GIT_COMMITTER_NAME=${who%%:*} \
      GIT_COMMITTER_EMAIL=${who#*:} demo_git -C "$author" add notes.txt
    GIT_AUTHOR_NAME=${who%%:*} GIT_AUTHOR_EMAIL=${who#*:} GIT_COMMITTER_NAME=${who%%:*} \
      GIT_COMMITTER_EMAIL=${who#*:} demo_git -C "$author" commit -m "Update $name notes ($i)"
  done
  demo_git -C "$author" push origin main
  GIT_AUTHOR_NAME=Demo GIT_AUTHOR_EMAIL=demo@example.org demo_git clone "$remote" "$user"
}

# make_many_monitors DATA_DIR REPOS_DIR REPOSITORIES BRANCHES: REPOSITORIES repositories, each with
# BRANCHES branches on its remote, and a state.json watching every branch of every repository.
make_many_monitors() {
  local data=$1 repos=$2 count=$3 branches=$4
  mkdir -p "$data"
  local monitors="" id=1 r b name
  for ((r = 1; r <= count; r++)); do
    name="project-$r"
    make_demo_repository "$repos" "$name"
    for ((b = 2; b <= branches; b++)); do
      demo_git -C "$repos/authors/$name" push origin "main:topic-$b"
    done
    demo_git -C "$repos/repositories/$name" fetch origin
    for ((b = 1; b <= branches; b++)); do
      local branch=main
      ((b > 1)) && branch="topic-$b"
      [[ -n $monitors ]] && monitors+=","
      monitors+="{\"id\":\"m$id\",\"name\":\"$name\",\"path\":\"$repos/repositories/$name\",\"remote\":\"origin\",\"branch\":\"$branch\"}"
      id=$((id + 1))
    done
  done
  printf '{"monitors":[%s],"check_interval":60,"show_latest_commit":true,"next_id":%d}\n' \
    "$monitors" "$id" >"$data/state.json"
}

# make_demo_data DATA_DIR REPOS_DIR UNREAD NAME...: the repositories and a state.json watching
# their main branches, with UNREAD unread commits.
make_demo_data() {
  local data=$1 repos=$2 unread=$3
  shift 3
  mkdir -p "$data"
  local monitors="" id=1 name
  for name in "$@"; do
    make_demo_repository "$repos" "$name"
    [[ -n $monitors ]] && monitors+=","
    monitors+="{\"id\":\"m$id\",\"name\":\"$name\",\"path\":\"$repos/repositories/$name\",\"remote\":\"origin\",\"branch\":\"main\"}"
    id=$((id + 1))
  done
  printf '{"monitors":[%s],"unread_count":%d,"show_latest_commit":true,"next_id":%d}\n' \
    "$monitors" "$unread" "$id" >"$data/state.json"
}
