/* Stands for a libavutil that lacks av_dict_set: the names resolved before it
   exist, the rest do not. Nothing here is ever called. */
int av_strstart(void) { return 0; }
int av_reduce(void) { return 0; }
void* av_dict_get(void) { return 0; }
