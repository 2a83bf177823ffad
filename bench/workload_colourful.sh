#!/bin/bash
# workload_colourful.sh DISPLAY SECONDS - deterministic colourful screen activity, no WM
# needed: as workload_scroll.sh (grid background, an xterm that gets one line per 100 ms
# tick, an xlogo window moved 24 px per tick), but the lines are syntax-coloured code and a
# log in 256 colours with CJK text on coloured backgrounds, so that the xterm's changing
# band holds more than 256 colours (anti-aliased glyphs over many colour pairs). Stops
# after SECONDS.
set -u; export DISPLAY=$1 LANG=C.UTF-8 LC_ALL=C.UTF-8; n=$(($2*10)); D=$(mktemp -d); mkfifo "$D/f"
mapfile -t L < <(awk -v n=$n 'BEGIN{srand(11)
  split("if for while return static const auto struct class template switch case",kw)
  split("frame region encode capture pixel row palette deflate index stride width height",id)
  split("捕获 区域 编码 像素 调色板 压缩 帧率 屏幕 录制 播放 窗口 文件 颜色 滚动",cj)
  split("INFO WARN DEBUG TRACE ERROR",lv)
  for(i=1;i<=n;i++){
    s=sprintf("\033[38;5;%dm%05d\033[0m ",244+i%12,i)
    if(i%3){                                        # a line of code: keywords, names, numbers, strings, comments
      s=s sprintf("%*s",2*(i%5),""); m=6+int(rand()*9)
      for(k=0;k<m;k++){r=int(rand()*5)
        if(r==0) s=s sprintf("\033[1;38;5;%dm%s\033[0m ",17+int(rand()*214),kw[1+int(rand()*12)])
        else if(r==1) s=s sprintf("\033[38;5;%dm%s_%s\033[0m ",17+int(rand()*214),id[1+int(rand()*12)],id[1+int(rand()*12)])
        else if(r==2) s=s sprintf("\033[38;5;%dm0x%04X\033[0m ",160+int(rand()*60),int(rand()*65536))
        else if(r==3) s=s sprintf("\033[38;5;%dm\"%s%s\"\033[0m ",28+int(rand()*60),cj[1+int(rand()*14)],cj[1+int(rand()*14)])
        else s=s sprintf("\033[3;38;5;%dm// %s %s\033[0m ",100+int(rand()*40),id[1+int(rand()*12)],cj[1+int(rand()*14)])}
    } else {                                        # a log line: level on a coloured ground, CJK message
      b=17+int(rand()*214); s=s sprintf("\033[48;5;%d;38;5;%dm %-5s \033[0m ",b,(b%36<18)?231:16,lv[1+int(rand()*5)])
      m=3+int(rand()*6); for(k=0;k<m;k++) s=s sprintf("\033[38;5;%dm%s%s\033[0m %d ",17+int(rand()*214),cj[1+int(rand()*14)],cj[1+int(rand()*14)],int(rand()*1000))
    }
    print s}}')
win() { for _ in $(seq 100); do w=$(xdotool search --name "^$1\$" 2>/dev/null | head -1); [ -n "$w" ] && { echo $w; return; }; sleep 0.05; done; }
xterm -u8 -fa 'DejaVu Sans Mono' -fd 'WenQuanYi Micro Hei Mono' -fs 10 -geometry 140x46+40+40 -fg black -bg '#f4f4e8' \
  -title wl_term -e cat "$D/f" & T=$!
exec 3>"$D/f"; win wl_term >/dev/null
xlogo -geometry 200x200+0+860 -title wl_box & B=$!; W=$(win wl_box)
trap 'exec 3>&-; kill $T $B 2>/dev/null; wait 2>/dev/null; rm -rf "$D"' EXIT
xsetroot -mod 16 16 -fg '#30506f' -bg '#9ab0c4'   # after clients exist: Xvfb resets when the last one leaves
echo go; t0=$(date +%s%N)
for ((i=0; i<n; i++)); do                        # one tick = 100 ms: one line + one move
  printf '%s\n' "${L[i]}" >&3
  xdotool windowmove "$W" $(( (i*24) % 1720 )) $(( ((i/72)%2) ? 640 : 860 ))
  d=$(( t0 + (i+1)*100000000 - $(date +%s%N) )); ((d>0)) && sleep "0.$(printf %09d $d)"
done
