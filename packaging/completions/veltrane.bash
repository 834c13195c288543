# bash completion for veltrane
_veltrane() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  if [ "${COMP_WORDS[1]}" = history ] && [ "$COMP_CWORD" -gt 1 ]; then
    case "$prev" in
      --file) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
      --shop) mapfile -t COMPREPLY < <(compgen -W "jd tmall" -- "$cur"); return ;;
      --since) return ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "--help --shop --since --csv --file" -- "$cur")
    return
  fi
  case "$prev" in
    --settings|--sckey-file)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --region)
      mapfile -t COMPREPLY < <(compgen -W "北京 上海 重庆 天津 河北 山西 吉林 黑龙江 河南 辽宁 内蒙古 江苏 山东 安徽 浙江 福建 湖北 湖南 广东 广西 江西 四川 海南 贵州 云南 西藏 陕西 甘肃 青海 宁夏 新疆" -- "$cur")
      return ;;
    --alert-policy)
      mapfile -t COMPREPLY < <(compgen -W "every-check once-per-restock" -- "$cur")
      return ;;
    --log-format)
      mapfile -t COMPREPLY < <(compgen -W "text line json" -- "$cur")
      return ;;
    --jd|--tmall|--interval|--threads|--sckey|--run-for)
      return ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "--help --version --headless --demo --settings --jd --tmall --region --interval --threads --browser --no-browser --sound --no-sound --push --no-push --sckey --sckey-file --alert-policy --log-format --run-for --no-history" -- "$cur")
  [ "$COMP_CWORD" -eq 1 ] && mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "history" -- "$cur")
}
complete -F _veltrane veltrane
