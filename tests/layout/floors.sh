#!/bin/sh
# Checks that every room of src/ includes only the rooms on its floor or
# below it, as src/README.md draws them; a room the table does not know is
# an error too, so that a new room is placed before it is used. The
# installed interface (<velmar/...>) counts as the room api.
#   floors.sh SRC_DIR
cd "$1" || exit 2
floors='
kernels:  kernels
team:     kernels team
net:      kernels team net
files:    kernels team net files
chess:    chess
data:     kernels team net files chess data
training: kernels team net files chess data training
api:      kernels team net files chess data training api
process:  process
plot:     kernels team net files chess data training process plot
engine:   kernels team net files chess data engine
gen:      kernels team net files chess data process gen
cli:      *
'
status=0
for room in */; do
  room=${room%/}
  allowed=$(printf '%s\n' "$floors" | sed -n "s/^$room: *//p")
  if [ -z "$allowed" ]; then
    echo "src/$room: a room without a floor: add it to src/README.md and to this table"
    status=1
    continue
  fi
  [ "$allowed" = "*" ] && continue
  for used in $(grep -rhoE '#include ("[a-z_]+/|<velmar/)' "$room" | sed -E 's/#include ["<]//; s/\/$//; s/^velmar$/api/' | sort -u); do
    case " $allowed " in
      *" $used "*) ;;
      *) echo "src/$room includes $used, a room above its floor:"
         if [ "$used" = api ]; then pattern='<velmar/'; else pattern="\"$used/"; fi
         grep -rnF "#include $pattern" "$room" | sed 's/^/  src\//'
         status=1 ;;
    esac
  done
done
exit $status
